// The SMTP senders against a real local server in each TLS mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "base/mail/mailservices.h"
#include "base/mail/smtpmail.h"
#include "base/qzrsystem.h"
#include "platform/system.h"
#include "tests/support/smtpserver.h"
#include "tests/support/tempdir.h"

#include "tests/support/testhelpers.h"

namespace {

using testsupport::SmtpMessage;
using testsupport::SmtpServer;

// Searching backwards from position 0 can only match at position 0, so this is a prefix test. The
// sender's log lines start with a blank, and that blank is part of the prefix to look for, as in "
// INFO: 250".
bool haslinestarting(const StringList& log, const std::string& start) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

using testsupport::mentions;

// The senders use two spellings: " ERROR: Not connected" and " Error: Not Authenticated". A line
// naming a refused recipient holds neither, so it does not count as an error here.
bool haserror(const StringList& log) { return mentions(log, "ERROR") || mentions(log, "Error:"); }

std::string dumplog(const StringList& log) {
  std::string out;
  for (const std::string& l : log) out += "  [" + l + "]\n";
  return out;
}

// Fills in everything needed to reach, log in to and verify the given server; SSLV keeps its
// default. The tls values used below are 0 for clear text, 1 for TLS from the first byte, 2 for
// STARTTLS required and 3 for STARTTLS when offered. Credentials are set even for 0, which lets a
// test prove they stay unused.
SMTPDefn definition(const SmtpServer& server, int tls) {
  SMTPDefn d;
  d.Hostname = server.host();
  d.Port = server.port();
  d.TLS = tls;
  d.Username = server.user();
  d.Password = server.password();
  d.CAFile = server.cafile();
  return d;
}

// ---- Every TLS mode delivers the same message -------------------------------------------------

struct ModeCase {
  const char* name;
  SmtpServer::Mode mode;
  int tls;
  // 1 limits the connection to TLS 1.2, while 0 and 2 both allow 1.2 and 1.3, as the first log
  // line shows.
  int sslv;
  // Whether the server must have seen a login, which is a separate matter from credentials being
  // set.
  bool authenticates;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class SmtpMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SmtpMode, DeliversToCcAndBlindCopies) {
  const ModeCase& c = GetParam();
  SmtpServer server(c.mode);
  SMTPDefn defn = definition(server, c.tls);
  defn.SSLV = c.sslv;
  StringList log;
  // The arguments after the sender are the delete-attachments flag, the body lines, the
  // attachments, the subject, the copies and the recipients. In the copies a leading "!" marks a
  // blind copy.
  const bool sent = sendsmtptls(log, defn, "lab.manager@lab.test", false, StringList{"<h1>Alert</h1>", "Folder full"},
                                "", "Folder alert 7", "copy@lab.test;!hidden@lab.test",
                                "first@lab.test;second@lab.test");
  // The rest reads log lines and a received message by index, so the test has to stop here when
  // the send failed.
  ASSERT_TRUE(sent) << dumplog(log);
  EXPECT_FALSE(haserror(log)) << dumplog(log);
  EXPECT_EQ(log[0], " INFO: 127.0.0.1 on port " + std::to_string(server.port()) +
                        (c.sslv == 1 ? " Versions=sslvTLSV1_2" : " Versions=sslvTLSV1_2,sslvTLSV1_3"));
  EXPECT_EQ(log[1], " INFO: From lab.manager@lab.test to first@lab.test,second@lab.test");
  EXPECT_TRUE(haslinestarting(log, " INFO: 250")) << dumplog(log);
  // The closing line tells that a connection had been made; a send that never connects does not
  // write it.
  EXPECT_EQ(log[log.Count() - 1], " INFO: Was connected");
  EXPECT_FALSE(mentions(log, server.password()));

  const std::vector<SmtpMessage> mails = server.messages();
  ASSERT_EQ(mails.size(), 1u);
  const SmtpMessage& m = mails[0];
  EXPECT_EQ(m.from, "lab.manager@lab.test");
  // The envelope takes the recipients in the order To, Cc, blind copies, with the "!" removed.
  // This is the only place where the hidden address may appear.
  EXPECT_EQ(m.recipients, (std::vector<std::string>{"first@lab.test", "second@lab.test", "copy@lab.test",
                                                    "hidden@lab.test"}));
  EXPECT_EQ(m.header("Subject"), "Folder alert 7");
  EXPECT_EQ(m.header("To"), "first@lab.test, second@lab.test");
  EXPECT_EQ(m.header("Cc"), "copy@lab.test");
  EXPECT_EQ(m.data.find("hidden@lab.test"), std::string::npos) << "blind copies stay out of the message";
  EXPECT_NE(m.header("From").find("lab.manager@lab.test"), std::string::npos);
  // The display name comes from the part before the "@" with a capital on each word. A dot does
  // not start a new word, so "lab.manager" gives "Lab.manager". The text in parentheses depends on
  // the running program, so the check ends at the opening one.
  EXPECT_NE(m.header("From").find("Lab.manager ("), std::string::npos);
  EXPECT_EQ(m.header("Content-Type").rfind("multipart/mixed", 0), 0u);
  const auto parts = m.parts();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].contenttype.rfind("text/html", 0), 0u);
  // Each body line ends in CRLF, the last one included.
  EXPECT_EQ(parts[0].body, "<h1>Alert</h1>\r\nFolder full\r\n");
  EXPECT_EQ(m.tls, c.tls != 0);
  // With TLS 0 the login is skipped although the definition holds a user and password; the other
  // modes must log in.
  EXPECT_EQ(m.authenticated, c.authenticates) << "credentials are set in every case";
  if (c.authenticates) {
    EXPECT_EQ(m.authuser, server.user());
  }
}

// The last argument names each test after its case, so the names must be unique and made only of
// letters, digits and underscores. Each server mode is paired with the tls value that suits it;
// the last row also covers sslv 2, which must log the same versions as 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, SmtpMode,
    ::testing::Values(ModeCase{"NoTlsNeverAuthenticates", SmtpServer::Mode::Plain, 0, 0, false},
                      ModeCase{"ImplicitTls", SmtpServer::Mode::Tls, 1, 0, true},
                      ModeCase{"ImplicitTlsExactly12", SmtpServer::Mode::Tls, 1, 1, true},
                      ModeCase{"StartTlsRequired", SmtpServer::Mode::StartTls, 2, 0, true},
                      ModeCase{"StartTlsWhenOffered", SmtpServer::Mode::StartTls, 3, 2, true}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// ---- Failures -----------------------------------------------------------------------------------

TEST(SmtpFailure, WrongPasswordIsNotAuthenticated) {
  SmtpServer server(SmtpServer::Mode::StartTls);
  SMTPDefn defn = definition(server, 2);
  defn.Password = "not-the-password";
  StringList log;
  EXPECT_FALSE(sendsmtptls(log, defn, "lab@lab.test", false, StringList{"x"}, "", "s", "", "to@lab.test"));
  // A failed login has its own line, different from the "Not connected" one, so a user can tell a
  // bad password from an unreachable server.
  EXPECT_TRUE(haslinestarting(log, " Error: Not Authenticated ESMTPAuthError ")) << dumplog(log);
  EXPECT_TRUE(mentions(log, "535")) << "the server's reply is reported: " << dumplog(log);
  // The server's answer goes into the log, but the password that was tried must not.
  EXPECT_FALSE(mentions(log, "not-the-password"));
  EXPECT_TRUE(server.messages().empty());
}

TEST(SmtpFailure, StoppedServerIsNotConnected) {
  SmtpServer server(SmtpServer::Mode::Plain);
  // Stopping the server first leaves an address on which nothing answers, and its host and port
  // are still used below.
  server.stop();
  StringList log;
  EXPECT_FALSE(sendsmtptls(log, definition(server, 0), "lab@lab.test", false, StringList{"x"}, "", "s", "",
                           "to@lab.test"));
  EXPECT_TRUE(haslinestarting(log, " ERROR: Not connected")) << dumplog(log);
  EXPECT_FALSE(mentions(log, "Was connected"));

  // The plain sender takes one "host:port" text instead of a definition, yet has to report the
  // failure with the same line.
  StringList plainlog;
  EXPECT_FALSE(sendsmtpplain(plainlog, server.hosttext(), "lab@lab.test", "", false, StringList{"x"}, "", "s", "",
                             "to@lab.test"));
  EXPECT_TRUE(haslinestarting(plainlog, " ERROR: Not connected")) << dumplog(plainlog);
}

// An address the server refuses at RCPT is named with the server's answer, and the others (a
// copy among them) still get the message, from either sender; with every address refused
// nothing goes and the send fails.
TEST(SmtpFailure, ARefusedAddressLeavesTheOthersTheMessage) {
  // The last argument lists the addresses this server rejects at RCPT. The user and password are
  // spelled out only because they come before it.
  SmtpServer server(SmtpServer::Mode::StartTls, "labuser", "secret", {"bad@lab.test"});
  const std::string refused = "Email to bad@lab.test refused: 550 5.1.1 <bad@lab.test>: Recipient address rejected";
  struct Case {
    bool plainsender;
    std::string to, copy;
    // Recipients expected in the envelope, in order. The list also decides the expected result:
    // when it is empty, the send must return false and log an error.
    std::vector<std::string> delivered;  // empty: nothing goes
  };
  // The rows put the refused address first, last and among the copies, and use both ";" and ","
  // between addresses. In the third, "good,bad" plus a copy must reach good and copy, in that
  // order.
  const std::vector<Case> cases = {
      {false, "bad@lab.test;good@lab.test", "", {"good@lab.test"}},
      {false, "good@lab.test", "bad@lab.test", {"good@lab.test"}},
      {true, "good@lab.test,bad@lab.test", "copy@lab.test", {"good@lab.test", "copy@lab.test"}},
      {false, "bad@lab.test", "", {}},
      {true, "bad@lab.test", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to + " copy " + c.copy + (c.plainsender ? " plain" : " tls"));
    // One server serves every case, so mail left from the case before would break the count of
    // exactly one message.
    server.clearmailbox();
    StringList log;
    const bool sent =
        c.plainsender
            ? sendsmtpplain(log, server.hosttext(), "lab@lab.test", "", false, StringList{"x"}, "", "s", c.copy, c.to)
            : sendsmtptls(log, definition(server, 2), "lab@lab.test", false, StringList{"x"}, "", "s", c.copy, c.to);
    // One accepted address is enough for the send to count as done.
    EXPECT_EQ(sent, !c.delivered.empty()) << dumplog(log);
    EXPECT_TRUE(mentions(log, refused)) << dumplog(log);
    // The refusal is logged in either case, but an error line appears only when nobody could be
    // reached.
    EXPECT_EQ(haserror(log), c.delivered.empty()) << dumplog(log);
    const auto mails = server.messages();
    if (c.delivered.empty()) {
      EXPECT_TRUE(mails.empty());
    } else {
      ASSERT_EQ(mails.size(), 1u);
      EXPECT_EQ(mails[0].recipients, c.delivered);
    }
  }
}

TEST(SmtpFailure, CredentialsNeverGoInClearWhenStartTlsIsMissing) {
  SmtpServer server(SmtpServer::Mode::Plain);  // offers AUTH, but no STARTTLS
  // Mode 3 may fall back to clear text, but not while there are credentials to protect, so here it
  // has to fail just like mode 2.
  for (int tls : {2, 3}) {
    StringList log;
    EXPECT_FALSE(sendsmtptls(log, definition(server, tls), "lab@lab.test", false, StringList{"x"}, "", "s", "",
                             "to@lab.test"))
        << "TLS " << tls;
    EXPECT_TRUE(mentions(log, "STARTTLS not offered")) << dumplog(log);
  }
  EXPECT_TRUE(server.messages().empty());

  // Without credentials, "when offered" sends in clear.
  SMTPDefn anonymous = definition(server, 3);
  anonymous.Username.clear();
  anonymous.Password.clear();
  StringList log;
  EXPECT_TRUE(sendsmtptls(log, anonymous, "lab@lab.test", false, StringList{"x"}, "", "s", "", "to@lab.test"))
      << dumplog(log);
  // Exactly one message also shows that the two refused attempts above delivered nothing.
  ASSERT_EQ(server.messages().size(), 1u);
  EXPECT_FALSE(server.messages()[0].authenticated);
}

TEST(SmtpFailure, UntrustedCertificateIsRefused) {
  SmtpServer server(SmtpServer::Mode::Tls);
  SMTPDefn defn = definition(server, 1);
  defn.CAFile.clear();  // the system's store does not know the test certificate
  StringList log;
  EXPECT_FALSE(sendsmtptls(log, defn, "lab@lab.test", false, StringList{"x"}, "", "s", "", "to@lab.test"));
  // A failed certificate check is reported like a failed connection, since no usable session ever
  // existed.
  EXPECT_TRUE(haslinestarting(log, " ERROR: Not connected")) << dumplog(log);
  EXPECT_TRUE(server.messages().empty());

  // The default CA file applies when the definition names none.
  setdefaulttlscafile(server.cafile());
  StringList trusted;
  // The definition is the same one that was just refused; only the default CA file has changed.
  EXPECT_TRUE(sendsmtptls(trusted, defn, "lab@lab.test", false, StringList{"x"}, "", "s", "", "to@lab.test"))
      << dumplog(trusted);
  // The default outlives this test, so it is taken back for the tests that run after it in the
  // same process.
  setdefaulttlscafile("");
}

TEST(SmtpFailure, PortOutOfRangeRaisesBeforeSending) {
  SMTPDefn defn;
  defn.Hostname = "127.0.0.1";
  defn.Port = 70000;
  StringList log{"old"};
  // Ports end at 65535, so 70000 is a caller's mistake and raises an exception instead of
  // returning false like a failed delivery. No server is needed, because the check comes before
  // any connection.
  EXPECT_THROW(sendsmtptls(log, defn, "a@b.test", false, StringList{}, "", "", "", "c@d.test"), std::out_of_range);
}

// ---- Message content ------------------------------------------------------------------------------

TEST(SmtpContent, PlainTextBodyAndAttachments) {
  SmtpServer server(SmtpServer::Mode::StartTls);
  testsupport::TempDir dir;
  const std::string a = dir.write("report.csv", "a;b\r\n1;2\r\n");
  // The length is given because the content holds a zero byte: 4 letters and 3 more bytes make 7.
  // Without it the string would end after "%PDF".
  const std::string b = dir.write("scan.pdf", std::string("%PDF\0\x01\xFF", 7));
  StringList log;
  // This sender takes the attachments as lines separated by CRLF. The missing file stands in the
  // middle, so skipping it must not lose the one after it.
  ASSERT_TRUE(sendsmtptls(log, definition(server, 2), "lab@lab.test", false, StringList{"report.csv", "scan.pdf"},
                          a + "\r\n" + dir / "missing.txt" + "\r\n" + b, "Files", "", "to@lab.test"))
      << dumplog(log);
  EXPECT_TRUE(mentions(log, " INFO: Attached " + a));
  EXPECT_TRUE(mentions(log, " INFO: Attached " + b));
  EXPECT_FALSE(mentions(log, "missing.txt")) << "a missing file is skipped without a line";
  const auto parts = server.messages().at(0).parts();
  // The body and the two files that exist.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].contenttype.rfind("text/plain", 0), 0u);
  EXPECT_EQ(parts[1].filename, "report.csv");
  EXPECT_EQ(parts[1].body, "a;b\r\n1;2\r\n");
  EXPECT_EQ(parts[2].filename, "scan.pdf");
  EXPECT_EQ(parts[2].contenttype, "application/pdf");
  EXPECT_EQ(parts[2].body, std::string("%PDF\0\x01\xFF", 7));
  // The delete flag is false here, so the attached file stays on disk.
  EXPECT_TRUE(std::filesystem::exists(a));
}

TEST(SmtpContent, NonAsciiSubjectIsEncoded) {
  SmtpServer server(SmtpServer::Mode::Plain);
  StringList log;
  // The subject literal is split before the "e" because a hex escape takes every hex digit that
  // follows; unsplit, "\x9F" and "e" would be read as one number too big for a char.
  ASSERT_TRUE(sendsmtptls(log, definition(server, 0), "lab@lab.test", false, StringList{"\xC3\xA9"}, "",
                          "Gr\xC3\xBC\xC3\x9F" "e\r\nBcc: injected@lab.test", "", "to@lab.test"))
      << dumplog(log);
  const SmtpMessage m = server.messages().at(0);
  // The subject travels as a base64 encoded word in UTF-8, since a plain header line may hold only
  // ASCII.
  EXPECT_EQ(m.header("Subject").rfind("=?UTF-8?B?", 0), 0u);
  EXPECT_EQ(m.header("Bcc"), "") << "a line break in the subject cannot add a header";
  EXPECT_EQ(m.recipients, std::vector<std::string>{"to@lab.test"});
}

// A body asked for as plain text goes so, whatever its first line holds.
TEST(SmtpContent, PlainBodyStaysPlain) {
  SmtpServer server(SmtpServer::Mode::Plain);
  StringList log;
  const StringList body{"<html>a.txt", "b.txt"};
  // The last argument, true, asks for plain text. The second send passes the same body without it,
  // and there the leading "<html>" decides for HTML.
  ASSERT_TRUE(sendsmtptls(log, definition(server, 0), "lab@lab.test", false, body, "", "s", "", "to@lab.test", true))
      << dumplog(log);
  ASSERT_TRUE(sendsmtptls(log, definition(server, 0), "lab@lab.test", false, body, "", "s", "", "to@lab.test"))
      << dumplog(log);
  const auto mails = server.messages();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_NE(mails[0].parts().at(0).contenttype.find("text/plain"), std::string::npos);
  EXPECT_NE(mails[1].parts().at(0).contenttype.find("text/html"), std::string::npos);
}

struct BodyCase {
  std::string body;
  bool html;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.body.substr(0, 20) << (c.html ? " html" : " plain"); }

class BodyType : public ::testing::TestWithParam<BodyCase> {};

// Either condition is enough: a "<" as the very first character, or an html tag near the start.
TEST_P(BodyType, HtmlWhenItStartsWithATagOrHoldsHtmlEarly) {
  EXPECT_EQ(bodyishtml(GetParam().body), GetParam().html) << GetParam().body.substr(0, 40);
}

// In "Dear lab" CRLF "<HTML>" the tag starts at offset 10 and counts, in capitals too. After 600
// other characters it no longer does. " <h1>" is plain because a blank comes before the tag.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyType,
    ::testing::Values(BodyCase{"<h1>Title</h1>", true}, BodyCase{"file1.txt\r\nfile2.txt\r\n", false},
                      BodyCase{"Dear lab\r\n<HTML><body>", true}, BodyCase{" <h1>", false},
                      BodyCase{std::string(600, 'x') + "<html>", false}, BodyCase{"", false}));

// ---- The plain sender ----------------------------------------------------------------------------

TEST(SmtpPlain, SendsHtmlWithAttachmentsAndDeletesThem) {
  SmtpServer server(SmtpServer::Mode::Plain);
  testsupport::TempDir dir;
  const std::string a = dir.write("order.txt", "USER=ANN\r\n");
  const std::string b = dir.write("photo.jpg", "JPEG");
  StringList log;
  // Here the attachments are separated by "|", and the true before the body asks for them to be
  // deleted after the send. The name "Order Desk" replaces the one otherwise built from the
  // address.
  ASSERT_TRUE(sendsmtpplain(log, server.hosttext(), "orders@lab.test", "Order Desk", true,
                            StringList{"Please find order attached."}, a + "|" + b + "|" + dir / "gone.txt",
                            "ANN: 123", "cc@lab.test", "supplier@lab.test"))
      << dumplog(log);
  EXPECT_EQ(log[0], " INFO: 127.0.0.1 on port " + std::to_string(server.port()));
  const SmtpMessage m = server.messages().at(0);
  EXPECT_EQ(m.header("From"), "\"Order Desk\" <orders@lab.test>");
  EXPECT_EQ(m.header("To"), "supplier@lab.test");
  // The plain sender has no parameters for a user or password, so it cannot log in even where the
  // server offers it.
  EXPECT_FALSE(m.authenticated);
  const auto parts = m.parts();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].contenttype.rfind("text/html", 0), 0u) << "the plain sender always sends html";
  EXPECT_EQ(parts[1].contenttype, "text/plain");
  EXPECT_EQ(parts[2].contenttype, "image/jpeg");
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_FALSE(std::filesystem::exists(b));
}

struct HostCase {
  std::string hosttext;
  std::string firstline;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.hosttext; }

class PlainHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(PlainHost, PortIsTakenAfterTheColonOr25) {
  StringList log;
  // Nothing listens on these ports of the loopback address: only the first line matters.
  sendsmtpplain(log, GetParam().hosttext, "a@lab.test", "", false, StringList{"x"}, "", "s", "", "b@lab.test");
  ASSERT_FALSE(log.Empty());
  // This line is written before the connection is tried, so it can be checked whatever becomes of
  // the send. A colon with nothing after it still means port 25.
  EXPECT_EQ(log[0], GetParam().firstline);
}

INSTANTIATE_TEST_SUITE_P(Hosts, PlainHost,
                         ::testing::Values(HostCase{"127.0.0.1", " INFO: 127.0.0.1 on port 25"},
                                           HostCase{"127.0.0.1:", " INFO: 127.0.0.1 on port 25"},
                                           HostCase{"127.0.0.1:1", " INFO: 127.0.0.1 on port 1"}));

TEST(SmtpPlain, OrderFileMailGoesThroughTheRegisteredSender) {
  // emailorderfile sends through whatever sender is registered, so this has to come before the
  // call.
  registermailservices();
  SmtpServer server(SmtpServer::Mode::Plain);
  testsupport::TempDir dir;
  const std::string order = dir.write("order.txt", "USER=ANN\r\nrefer=123\r\nRX=1.25\r\n");
  const std::string names = dir.write("names.txt", "USER\r\n");
  EXPECT_TRUE(emailorderfile(names, order, server.hosttext(), "orders@lab.test", "supplier@lab.test", "", false));
  const SmtpMessage m = server.messages().at(0);
  // The subject joins two values of the order file, USER and refer: "ANN" and "123" give "ANN:
  // 123".
  EXPECT_EQ(m.header("Subject"), "ANN: 123");
  const auto parts = m.parts();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_NE(parts[0].body.find("refer=123\r\nRX=1.25"), std::string::npos) << parts[0].body;
  EXPECT_EQ(parts[1].filename, "order.txt");
}

// ---- Addresses and names ---------------------------------------------------------------------

TEST(SmtpAddresses, CopyTextSplitsIntoCopiesAndBlindCopies) {
  StringList cc, bcc;
  addccaddresses("a@lab.test; !b@lab.test;;c@lab.test ;! d@lab.test", cc, bcc);
  EXPECT_EQ(cc.Lines(), (std::vector<std::string>{"a@lab.test", "c@lab.test"}));
  EXPECT_EQ(bcc.Lines(), (std::vector<std::string>{"b@lab.test", "d@lab.test"}));
}

struct DisplayCase {
  const char* program;
  const char* sender;
  const char* display;
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.program; }

class SenderDisplayName : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(SenderDisplayName, AddressInProperCaseAndTheProgramWord) {
  // The program word is taken from the executable path, which is shared by the whole process; the
  // test therefore clears it again afterwards.
  platform::setexecutablepath(GetParam().program);
  EXPECT_EQ(senderdisplayname(GetParam().sender), GetParam().display);
  platform::setexecutablepath("");
}

// Each word gets a capital and loses its other capitals, so "JOHN smith" becomes "John Smith".
// Text without an "@" gives no name, which leaves the blank before the parenthesis. The ".exe"
// ending is dropped, and some programs have a fixed word in place of their file name.
INSTANTIATE_TEST_SUITE_P(
    Programs, SenderDisplayName,
    ::testing::Values(DisplayCase{"/opt/lab/drenmor", "JOHN smith@lab.test", "John Smith (Drenmor)"},
                      DisplayCase{"/opt/lab/drenmor.exe", "nobody", " (Drenmor)"},
                      DisplayCase{"/opt/lab/VantorraTrack2", "desk@lab.test", "Desk (Tracking)"},
                      DisplayCase{"/opt/lab/vantorraws", "desk@lab.test", "Desk (Web Service)"}));

TEST(SmtpAddresses, ClearResetsTheDefinition) {
  // Positional initialisation: Port is 2525, TLS 2 and SSLV 1, so each number differs from the
  // value that clear must give it.
  SMTPDefn d{"h", "u", "p", 2525, 2, 1, "ca.pem"};
  d.clear();
  EXPECT_EQ(d.Hostname + d.Username + d.Password + d.CAFile, "");
  // The port goes back to the SMTP default, not to zero.
  EXPECT_EQ(d.Port, 25);
  EXPECT_EQ(d.TLS, 0);
  EXPECT_EQ(d.SSLV, 0);
}

}  // namespace
