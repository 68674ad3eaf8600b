// The trace-file transfer through the maker's ISimple_Processor service, against a fake of
// the service on loopback.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/mail/settingssource.h"
#include "base/qzrcipher.h"
#include "base/qzrfolders.h"
#include "base/zycommon.h"
#include "platform/system.h"
#include "services/web/simpleprocessor.h"
#include "services/web/webpost.h"
#include "tests/base/mail/soapservice.h"
#include "tests/services/programruntime.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::SoapService;
using testsupport::TempDir;

// Runs the client against a local fake service, with the settings and the common record replaced
// for the length of each test. savedargs_ is filled when the fixture is constructed, which is
// before SetUp changes the command line.
class TraceTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the record is created, so that the record takes its local folder from this
    // argument.
    platform::setcommandline({"test_services", "LOCALFOLDER=" + home.path()});
    record_.emplace();
    account().WSName = service.url("/cgi-bin/qzrwscgi.exe");
    account().WSuser = "lab 01";
    // Blanks and the characters &, = and % have a meaning in the encoded request, so these values
    // come back right only if each field is escaped.
    account().WSPassword = "p&w=%";
  }
  void TearDown() override {
    // The record goes first, while the command line it was made under is still in force.
    record_.reset();
    platform::setcommandline(savedargs_);
  }
  QZREmaildatadefn& account() { return *zycommondata.EmailData; }

  TempDir home;
  MemorySettings settings;
  programruntime::settingsscope settingsscope_{settings};
  std::optional<programruntime::freshrecord> record_;  // the common record under the test's folder
  std::vector<std::string> savedargs_ = platform::commandline();
  SoapService service;
};

// Checks a whole download from the outgoing call to the written file. An empty result means
// success.
TEST_F(TraceTransfer, DownloadRequest) {
  service.answer("TRC line 1\r\nTRC line 2\r\n\xE9");  // the service's single bytes
  const std::string target = home / "got.vca";
  EXPECT_EQ(Downloadfileviawebservice("lib/shape 1.vca", target), "");
  const auto calls = service.calls();
  ASSERT_EQ(calls.size(), 1u);
  const SoapService::Call& call = calls[0];
  // The account names qzrwscgi.exe, but the call goes to qzrws_simple_cgi.exe in the same folder:
  // the client swaps the script name and keeps the rest of the address.
  EXPECT_EQ(call.path, "/cgi-bin/qzrws_simple_cgi.exe");
  EXPECT_EQ(call.soapaction, "\"urn:Simple_ProcessorIntf-ISimple_Processor#dodownloadtracefile\"");
  EXPECT_EQ(call.contenttype, "text/xml; charset=utf-8");
  EXPECT_EQ(call.operation, "dodownloadtracefile");
  EXPECT_EQ(call.ns, "urn:Simple_ProcessorIntf-ISimple_Processor");
  EXPECT_EQ(call.argument, "Value");
  EXPECT_EQ(call.value.find(' '), std::string::npos) << "blanks go as %20";
  EXPECT_EQ(testsupport::fieldnames(call.fields),
            (std::vector<std::string>{"private", "user", "password", "source", "target"}));
  EXPECT_EQ(testsupport::fieldvalue(call.fields, "user"), "lab 01");
  EXPECT_EQ(testsupport::fieldvalue(call.fields, "password"), "p&w=%");
  EXPECT_EQ(testsupport::fieldvalue(call.fields, "source"), "lib/shape 1.vca");
  EXPECT_EQ(testsupport::fieldvalue(call.fields, "target"), target);
  // The reply is written one byte per character.
  EXPECT_EQ(TempDir::read(target), "TRC line 1\r\nTRC line 2\r\n\xE9");
}

// A reply starting with "Error" in any case is a message and not file content, so it comes back as
// the result and the target keeps its old text. An empty reply is not an error and leaves an empty
// file. Faults and HTTP failures also add a line with the address used.
TEST_F(TraceTransfer, DownloadReplies) {
  const std::string target = home / "t.vca";
  const std::string ws = service.url("/cgi-bin/qzrws_simple_cgi.exe");
  struct Case {
    const char* what;
    SoapService::Reply reply;
    std::string result;
    bool written;  // the target file holds the reply afterwards
  };
  const Case cases[] = {
      {"error reply", {200, "Error: no file"}, "Error: no file\r\n", false},
      {"error in other case", {200, "ERROR: locked"}, "ERROR: locked\r\n", false},
      {"empty reply", {200, ""}, "", true},
      {"fault", {500, "No such library", true}, "No such library\r\nWS=" + ws + "\r\n", false},
      {"not soap", {404, "gone", false, true}, "HTTP status 404 from " + ws + "\r\nWS=" + ws + "\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again for each case, because the empty reply overwrites it and would spoil the next
    // check.
    home.write("t.vca", "old");
    service.queue(c.reply);
    EXPECT_EQ(Downloadfileviawebservice("x.vca", target), c.result);
    EXPECT_EQ(TempDir::read(target), c.written ? "" : "old");
  }
}

// The source is sent as lines that each end in "\r\n", whatever the file used, and the last line
// gets an end even if it had none.
TEST_F(TraceTransfer, UploadRequest) {
  const std::string plain = home.write("plain.vca", "REQ=FIL\nJOB=7 a\r\nR=2.5;x");
  const std::string amp = home.write("amp.vca", "NAME=A&B\n\xE9");
  EXPECT_EQ(Uploadfileviawebservice(plain, "up/p.vca"), "");
  EXPECT_EQ(Uploadfileviawebservice(amp, "up/a.vca"), "");
  const auto calls = service.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].path, "/cgi-bin/qzrws_simple_cgi.exe");
  EXPECT_EQ(calls[0].soapaction, "\"urn:Simple_ProcessorIntf-ISimple_Processor#doUploadtracefile\"");
  EXPECT_EQ(testsupport::fieldnames(calls[0].fields),
            (std::vector<std::string>{"private", "user", "password", "target", "renamemethod", "source"}));
  EXPECT_EQ(testsupport::fieldvalue(calls[0].fields, "target"), "up/p.vca");
  EXPECT_EQ(testsupport::fieldvalue(calls[0].fields, "renamemethod"), "1");
  EXPECT_EQ(testsupport::fieldvalue(calls[0].fields, "source"), "REQ=FIL\r\nJOB=7 a\r\nR=2.5;x\r\n");
  // A text holding "&" goes only as base64 of its bytes.
  EXPECT_EQ(testsupport::fieldnames(calls[1].fields),
            (std::vector<std::string>{"private", "user", "password", "target", "renamemethod",
                                      "sourcebase64"}));
  // The line ends are made uniform before encoding, and \xE9 stays a single byte: 8 + 2 + 1 + 2 =
  // 13 bytes, giving 20 characters of base64.
  EXPECT_EQ(testsupport::fieldvalue(calls[1].fields, "sourcebase64"), "TkFNRT1BJkINCukNCg==");
}

TEST_F(TraceTransfer, UploadErrors) {
  const std::string file = home.write("f.vca", "A=1\n");
  service.answer("Error: not allowed");
  EXPECT_EQ(Uploadfileviawebservice(file, "x"), "Error: not allowed\r\n");
  // An error is looked for only near the start of the reply. After 40 other characters the word no
  // longer counts, and the upload is taken as done.
  service.answer(std::string(40, 'x') + "Error: late");
  EXPECT_EQ(Uploadfileviawebservice(file, "x"), "");
  // Unlike a download, an upload passes on the fault text without the address line.
  service.fault("Disk full");
  EXPECT_EQ(Uploadfileviawebservice(file, "x"), "Disk full\r\n");
  EXPECT_EQ(Uploadfileviawebservice(home / "missing.vca", "x").substr(0, 6), "Cannot");
}

TEST_F(TraceTransfer, RefusedConnectionAndNoAddress) {
  int port = 0;
  {
    // The server lives only inside this block. Its port was free a moment ago and nobody listens
    // on it afterwards, so the connection is refused.
    testsupport::HttpServer gone(nullptr);
    port = gone.port();
  }
  account().WSName = "http://127.0.0.1:" + std::to_string(port) + "/soap";
  const std::string down = Downloadfileviawebservice("a", home / "a");
  // This address does not contain qzrwscgi.exe, so it is used unchanged and the message shows it
  // exactly as set.
  EXPECT_NE(down.find("\r\nWS=" + account().WSName + "\r\n"), std::string::npos) << down;
  const std::string up = Uploadfileviawebservice(home.write("u", "x"), "u");
  EXPECT_FALSE(up.empty());
  account().WSName = "";
  EXPECT_EQ(Downloadfileviawebservice("a", home / "a"), "No web-service address is set\r\n");
  // An upload adds the address after "WS:" even when it is empty, so the two messages differ.
  EXPECT_EQ(Uploadfileviawebservice(home / "u", "u"), "No web-service address is set WS:\r\n");
}

// Every request carries the user and password, so plain http is refused unless the host is
// loopback or is listed in the settings. The check comes before any connection, hence no calls at
// the service.
TEST_F(TraceTransfer, PlainHttpOnlyToLoopbackOrANamedHost) {
  account().WSName = "http://ws.lab.test/cgi-bin/qzrwscgi.exe";
  const std::string down = Downloadfileviawebservice("a", home / "a");
  EXPECT_EQ(down.rfind("Not sent: credentials go only over https", 0), 0u) << down;
  EXPECT_NE(Uploadfileviawebservice(home.write("u", "x"), "u").find(" WS:http://ws.lab.test/"),
            std::string::npos);
  EXPECT_TRUE(service.calls().empty());

  struct Case {
    const char* url;
    bool allowed;
  };
  // The list is separated by semicolons; blanks around a name and its case do not matter.
  settings.setid("PlainHttpHosts", "other.test; WS.lab.test");
  // Only the host decides: a port or a user in front of "@" is ignored, and the name must match as
  // a whole, so ws.lab.test.evil is not covered by ws.lab.test. The scheme counts as well, since
  // ftp is refused even to localhost.
  for (const Case& c : {Case{"https://any.where/x", true}, Case{"http://localhost:1/x", true},
                        Case{"http://127.0.0.2/x", true}, Case{"http://[::1]:8/x", true},
                        Case{"http://ws.lab.test:81/x", true}, Case{"http://u@ws.lab.test/x", true},
                        Case{"http://ws.lab.test.evil/x", false}, Case{"ftp://localhost/x", false}}) {
    // An empty text means that the address is allowed; otherwise the text is the reason.
    EXPECT_EQ(plainhttprefusal(c.url).empty(), c.allowed) << c.url;
  }
}

TEST_F(TraceTransfer, ProxySettings) {
  struct Case {
    std::string ini;
    bool proxy;
    int port;
  };
  const Case cases[] = {{"[PROXY]\r\nHOST= p.lab \r\nUSER= u \r\nPASS=" + scramblesetting(" pw "), true, 3128},
                        {"[PROXY]\r\nHOST=p.lab\r\nPORT=8080\r\n", true, 8080},
                        {"[PROXY]\r\nHOST=\r\nPORT=8080\r\nUSER=u\r\n", false, 0}};
  for (const Case& c : cases) {
    const auto config = loadproxysettings(home.write("p.ini", c.ini));
    ASSERT_EQ(config != nullptr, c.proxy);
    if (!config) continue;
    EXPECT_EQ(config->ProxyHost, "p.lab");
    EXPECT_EQ(config->ProxyPort, c.port);
  }
  EXPECT_EQ(loadproxysettings(home / "none.ini"), nullptr);
  // The password is stored scrambled; it is restored first and then trimmed, so " pw " becomes
  // "pw".
  EXPECT_EQ(loadproxysettings(home.write("p.ini", cases[0].ini))->Password, "pw");

  // The request goes through the proxy of the local folder's "ProxySettings.ini".
  home.write("Vantorra/ProxySettings.ini", "[PROXY]\r\nHOST=127.0.0.1\r\nPORT=" +
                                               std::to_string(service.port()) +
                                               "\r\nUSER=proxyuser\r\nPASS=" + scramblesetting("proxypw") + "\r\n");
  // Going through a proxy does not lift the rule for plain http, so the upstream host has to be
  // listed as well.
  settings.setid("PlainHttpHosts", "upstream.lab.test");
  account().WSName = "http://upstream.lab.test/cgi-bin/qzrwscgi.exe";
  service.answer("");
  EXPECT_EQ(Downloadfileviawebservice("a", home / "a"), "");
  const auto calls = service.calls();
  ASSERT_EQ(calls.size(), 1u);
  // The fake service plays the proxy here. A proxy receives the full address in the request line,
  // where a direct call has only the path, and this shows which way the request went.
  EXPECT_EQ(calls[0].path, "http://upstream.lab.test/cgi-bin/qzrws_simple_cgi.exe");
  // An address passed in is used as it is instead of the account's, while the proxy settings still
  // apply to the transport.
  const auto client = GetISimple_Processor(true, "http://x/soap");
  ASSERT_NE(client->Transport(), nullptr);
  EXPECT_EQ(client->Transport()->UserName, "proxyuser");
  EXPECT_EQ(client->URL(), "http://x/soap");
}

// The operation table is used by position as well as by name, so its size, its two ends and one
// entry in the middle are pinned down.
TEST(SimpleProcessor, Operations) {
  const auto& ops = simpleprocessoroperations();
  ASSERT_EQ(ops.size(), 80u);
  EXPECT_STREQ(ops.front().name, "Acknowledge");
  EXPECT_STREQ(ops.back().name, "doLensRecommendation");
  EXPECT_EQ(ops[6].arguments.size(), 3u);
  // A name that is not in the table and a blank address both raise ESOAPError instead of returning
  // an empty result.
  EXPECT_THROW(ISimple_Processor("http://127.0.0.1:1/", nullptr).invoke("doNothing", {"x"}), ESOAPError);
  EXPECT_THROW(GetISimple_Processor(false, " "), ESOAPError);
}

}  // namespace
