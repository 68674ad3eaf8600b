// The web-service mail object and the IProcessor client against a fake of the service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mail/iprocessor.h"
#include "base/mail/qzremaildata.h"
#include "base/mail/settingssource.h"
#include "base/qzrcipher.h"
#include "base/qzrfolders.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "platform/system.h"
#include "tests/base/mail/soapservice.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::RequestFields;
using testsupport::SoapService;

// Every test runs on 7 March 2024 at 14:05:09 with a local folder of its own.
class WebServiceMail : public ::testing::Test {
 protected:
  // The command line must be set before localfolder() is called, because the LOCALFOLDER switch on
  // it decides the answer. Settings files that a test writes below home are then the ones the
  // library reads.
  void SetUp() override {
    platform::setcommandline({"test_mail", "LOCALFOLDER=" + home.path()});
    local = localfolder();
    ws.WSName = service.url();
    ws.WSuser = "lab01";
    ws.WSPassword = "pw";
  }
  void TearDown() override {
    platform::setcommandline({"test_mail"});
    // A test may register a settings object that lives on its own stack. It is gone by now, so the
    // pointer to it must not stay registered.
    setsettingssource(nullptr);
  }

  testsupport::TempDir home;
  std::string local;
  SoapService service;
  // The object under test, pointed at the fake service with the credentials the expected requests
  // repeat.
  QZREmaildatadefn ws;
  // The test's clock; the one before comes back when the test ends.
  platform::scopedprovider<platform::ClockFunction> clock_{
      platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2024, 3, 7, 14, 5, 9))};
};

// XQF carries the date of the fixed clock as day, month and two-digit year, so 7 March 2024 gives
// 070324. The cc field is left out entirely when there is no copy, while body64 is sent even when
// the body is empty.
TEST_F(WebServiceMail, SendEmailRequest) {
  const struct {
    const char* what;
    const char* cc;
    std::vector<std::string> body;
    std::string decoded;
  } cases[] = {
      {"two lines, no copy", "", {"a", "b"},
       "XQF=070324&user=lab01&password=pw&email=to@lab.test&subject=Folder full&body64=YXxifA=="},
      {"with a copy", "cc@lab.test", {"a", "b"},
       "XQF=070324&user=lab01&password=pw&email=to@lab.test&cc=cc@lab.test&subject=Folder full"
       "&body64=YXxifA=="},
      {"no body", "", {},
       "XQF=070324&user=lab01&password=pw&email=to@lab.test&subject=Folder full&body64="},
      // The body goes as single bytes: "é" is the one byte E9.
      {"single-byte body", "", {"\xC3\xA9"},
       "XQF=070324&user=lab01&password=pw&email=to@lab.test&subject=Folder full&body64=6Xw="},
  };
  for (const auto& c : cases) {
    StringList body;
    for (const std::string& line : c.body) body.Add(line);
    // For sendemail -1 means success and -2 failure; sendattachment uses other codes.
    EXPECT_EQ(ws.sendemail("Folder full", "to@lab.test", c.cc, body), -1) << c.what;
    const auto calls = service.calls();
    ASSERT_FALSE(calls.empty());
    // The service keeps every call of the test, so the last one belongs to this case.
    EXPECT_EQ(calls.back().decoded, c.decoded) << c.what;
  }
}

TEST_F(WebServiceMail, SendEmailCallsDoSendEmailWithTheWholeRequestEncoded) {
  ASSERT_EQ(ws.sendemail("Hi there", "to@lab.test", "", StringList{"x"}), -1);
  const auto calls = service.calls();
  ASSERT_EQ(calls.size(), 1u);
  const SoapService::Call& call = calls[0];
  EXPECT_EQ(call.path, "/soap");
  EXPECT_EQ(call.operation, "doSendEmail");
  EXPECT_EQ(call.ns, "urn:ProcessorIntf-IProcessor");
  // The quotes are part of the header value, which is the namespace, "#" and the operation name.
  EXPECT_EQ(call.soapaction, "\"urn:ProcessorIntf-IProcessor#doSendEmail\"");
  EXPECT_EQ(call.contenttype, "text/xml; charset=utf-8");
  EXPECT_EQ(call.argument, "Value");
  // "=", "&" and the blank are encoded as well; letters and digits are not.
  EXPECT_EQ(call.value.substr(0, 30), "XQF%3D070324%26user%3Dlab01%26");
  // A blank becomes %20 and not "+".
  EXPECT_NE(call.value.find("subject%3DHi%20there%26"), std::string::npos);
}

// No value can add a field or change another: the service reads back what was given.
TEST_F(WebServiceMail, ValuesCannotAddOrChangeFields) {
  const struct {
    const char* what;
    std::string user, password, to, cc, subject;
  } cases[] = {
      {"subject adds an address", "lab01", "pw", "to@lab.test", "", "Report&email=evil@x.test"},
      {"subject with =", "lab01", "pw", "to@lab.test", "", "a=b & c"},
      {"folder path with both", "lab01", "pw", "to@lab.test", "", "/data/R&D/x=1"},
      {"percent signs stay", "lab01", "pw", "to@lab.test", "", "50% done %26 %3D"},
      {"password with & and =", "lab01", "p&w=rd", "to@lab.test", "", "s"},
      {"address with =", "lab01", "pw", "a=b@lab.test", "c&d@lab.test", "s"},
      {"user adds a copy", "lab01&cc=spy@x.test", "pw", "to@lab.test", "", "s"},
  };
  for (const auto& c : cases) {
    ws.WSuser = c.user;
    ws.WSPassword = c.password;
    ASSERT_EQ(ws.sendemail(c.subject, c.to, c.cc, StringList{"line"}), -1) << c.what;
    const RequestFields fields = service.calls().back().fields;
    std::vector<std::string> names = {"XQF", "user", "password", "email"};
    if (!c.cc.empty()) names.push_back("cc");
    names.insert(names.end(), {"subject", "body64"});
    EXPECT_EQ(testsupport::fieldnames(fields), names) << c.what;
    EXPECT_EQ(testsupport::fieldvalue(fields, "user"), c.user) << c.what;
    EXPECT_EQ(testsupport::fieldvalue(fields, "password"), c.password) << c.what;
    EXPECT_EQ(testsupport::fieldvalue(fields, "email"), c.to) << c.what;
    if (!c.cc.empty()) {
      EXPECT_EQ(testsupport::fieldvalue(fields, "cc"), c.cc) << c.what;
    }
    // The names alone would not notice a value that was cut short or decoded once too often, so
    // each value has to come back exactly as given.
    EXPECT_EQ(testsupport::fieldvalue(fields, "subject"), c.subject) << c.what;
  }
}

TEST_F(WebServiceMail, SendEmailReply) {
  service.answer("OK\nqueued 12");
  EXPECT_EQ(ws.sendemail("s", "to@lab.test", "", StringList{"x"}), -1);
  // The reply is kept twice: whole in lastmessage and line by line in resultlist.
  EXPECT_EQ(ws.lastmessage, "OK\nqueued 12");
  ASSERT_EQ(ws.resultlist.Count(), 2);
  EXPECT_EQ(ws.resultlist[0], "OK");
  EXPECT_EQ(ws.resultlist[1], "queued 12");
  EXPECT_EQ(ws.Subject, "s");
  EXPECT_EQ(ws.Sendto, "to@lab.test");
}

TEST_F(WebServiceMail, SendEmailFailures) {
  const struct {
    const char* what;
    SoapService::Reply reply;
    // Since an empty text stands for the service here, the case without an address uses a single
    // blank, which the client must treat as no address. Truly empty has a test of its own below.
    std::string address;  // empty: the service
    std::string error;
  } cases[] = {
      {"fault", {500, "User unknown", true, false}, "", "Error: User unknown"},
      {"not found", {404, "<html>no</html>", false, true}, "", "Error: HTTP status 404 from "},
      {"not a SOAP reply", {200, "hello", false, true}, "", "Error: the reply is not XML"},
      {"no address", {}, " ", "Error: No web-service address is set"},
      {"nobody listening", {}, "http://127.0.0.1:1/soap", "Error: "},
  };
  for (const auto& c : cases) {
    service.queue(c.reply);
    ws.WSName = c.address.empty() ? service.url() : c.address;
    EXPECT_EQ(ws.sendemail("s", "to@lab.test", "", StringList{"x"}), -2) << c.what;
    ASSERT_GT(ws.resultlist.Count(), 0) << c.what;
    const std::string last = ws.resultlist[ws.resultlist.Count() - 1];
    // Only the start is compared, because some messages go on with an address or with text from
    // the system.
    EXPECT_EQ(last.substr(0, c.error.size()), c.error) << c.what << ": " << last;
    // lastmessage holds the service's reply only, so after a failure it is empty and the reason is
    // the last line of resultlist.
    EXPECT_TRUE(ws.lastmessage.empty()) << c.what;
  }
}

TEST_F(WebServiceMail, AnEmptyAddressSendsNothing) {
  ws.WSName.clear();
  // The result is the failure code, and no request may be made to find that out.
  EXPECT_EQ(ws.sendemail("s", "to@lab.test", "", StringList{"x"}), -2);
  EXPECT_TRUE(service.calls().empty());
}

// ---- File and mail ---------------------------------------------------------------------------

class WebServiceAttachment : public WebServiceMail {
 protected:
  void SetUp() override {
    // The base set-up runs first because it fills in WSName, which is then replaced by an address
    // without a path, so that the tests can see "/soap" being added.
    WebServiceMail::SetUp();
    // The 12 bytes are two lines of 5 and two bytes that are not text. The name holds a blank and
    // the file lies in a subfolder, of which the request must show only "report 1.csv".
    file = home.write("out/report 1.csv", std::string("a,b\r\n1,2\r\n\x01\xFF", 12));
    ws.WSName = "http://127.0.0.1:" + std::to_string(service.port());
  }
  std::string file;
};

TEST_F(WebServiceAttachment, UploadsTheFileThenMailsIt) {
  const StringList to{"first@lab.test", "second@lab.test", "third@lab.test"};
  // For sendattachment success is 0. It makes two calls, the upload and then the mail, because the
  // mail refers to a file that must already be stored.
  ASSERT_EQ(ws.sendattachment(file, "Monthly", "lab@lab.test", to, StringList{"Hello", "See it"}), 0)
      << ws.lastmessage;
  EXPECT_EQ(ws.WSName, service.url("/soap"));  // the field keeps "/soap"
  const auto calls = service.calls();
  ASSERT_EQ(calls.size(), 2u);

  EXPECT_EQ(calls[0].path, "/soap");
  EXPECT_EQ(calls[0].operation, "doUploadtracefile");
  EXPECT_EQ(calls[0].soapaction, "\"urn:ProcessorIntf-IProcessor#doUploadtracefile\"");
  // The target given here is the name that the mail repeats in its Attach field; the two have to
  // match for the service to find the file.
  EXPECT_EQ(calls[0].decoded,
            "private=true&XQF=070324&user=lab01&password=pw&target={userfiles}report 1.csv"
            "&sourcebase64=YSxiDQoxLDINCgH/");

  EXPECT_EQ(calls[1].operation, "doSendEmail");
  // The first address goes into Email and the others into CC, joined by ";". Email and Subject are
  // capitalised here, unlike in the request that sendemail builds.
  EXPECT_EQ(calls[1].decoded,
            "XQF=070324&user=lab01&password=pw&Email=first@lab.test&Subject=Monthly"
            "&CC=second@lab.test;third@lab.test&From=lab@lab.test"
            "&Attach={userfiles}report 1.csv&body64=SGVsbG88YnI+U2VlIGl0");  // Hello<br>See it
}

TEST_F(WebServiceAttachment, OneAddressAndNoBody) {
  ASSERT_EQ(ws.sendattachment(file, "Monthly", "", StringList{"only@lab.test"}, StringList{}), 0);
  const RequestFields mail = service.calls().at(1).fields;
  // With a single address there is no CC field, but From is sent even though it is empty.
  EXPECT_EQ(testsupport::fieldnames(mail),
            (std::vector<std::string>{"XQF", "user", "password", "Email", "Subject", "From",
                                      "Attach", "body64"}));
  // "Please find attached report report 1.csv"
  EXPECT_EQ(testsupport::fieldvalue(mail, "body64"),
            "UGxlYXNlIGZpbmQgYXR0YWNoZWQgcmVwb3J0IHJlcG9ydCAxLmNzdg==");
}

TEST_F(WebServiceAttachment, AnAddressHoldingSoapIsKept) {
  // "SOAP" in capitals counts as well, so the search ignores case and nothing is appended to the
  // address.
  ws.WSName = service.url("/svc/SOAP/IProcessor");
  ASSERT_EQ(ws.sendattachment(file, "s", "", StringList{"to@lab.test"}, StringList{"x"}), 0);
  EXPECT_EQ(ws.WSName, service.url("/svc/SOAP/IProcessor"));
  EXPECT_EQ(service.calls().at(0).path, "/svc/SOAP/IProcessor");
}

TEST_F(WebServiceAttachment, ResultCodes) {
  const struct {
    const char* what;
    std::vector<SoapService::Reply> replies;
    // 0 is sent, -4 an upload the service refused in its reply, -6 a mail it refused, and -3 a
    // call that ended in a fault.
    int result;
    // The number of requests shows how far it got: 1 means the upload stopped everything and no
    // mail was tried.
    std::size_t calls;
  } cases[] = {
      {"sent", {{200, "OK"}, {200, "Mail queued"}}, 0, 2},
      {"upload refused on its first line", {{200, "Error: quota"}}, -4, 1},
      {"upload refused on its second line, lower case", {{200, "Stored\nerror: no rights"}}, -4, 1},
      {"an error on a later line does not stop it", {{200, "a\nb\nError: late"}, {200, "OK"}}, 0, 2},
      {"mail refused", {{200, "OK"}, {200, "Sent? ERROR: no such user"}}, -6, 2},
      {"upload fault", {{500, "Bad upload", true}}, -3, 1},
      {"mail fault", {{200, "OK"}, {500, "Gone", true}}, -3, 2},
  };
  for (const auto& c : cases) {
    // A new service for each case starts with no queued replies and no recorded calls, so the
    // count below belongs to this case alone.
    SoapService fresh;
    // Replies are given out in the order they were queued, the first to the upload and the second
    // to the mail.
    for (const auto& r : c.replies) fresh.queue(r);
    ws.WSName = fresh.url();
    EXPECT_EQ(ws.sendattachment(file, "s", "", StringList{"to@lab.test"}, StringList{"x"}), c.result)
        << c.what;
    EXPECT_EQ(fresh.calls().size(), c.calls) << c.what;
  }
}

TEST_F(WebServiceAttachment, FailuresBeforeAnyCall) {
  ws.WSPassword.clear();
  // A missing password is found before anything else and has its own code.
  EXPECT_EQ(ws.sendattachment(file, "s", "", StringList{"to@lab.test"}, StringList{}), -1);
  ws.WSPassword = "pw";
  // A file that cannot be read gives -3, the same code as a fault, so only lastmessage tells the
  // two apart.
  EXPECT_EQ(ws.sendattachment(home / "missing.csv", "s", "", StringList{"to@lab.test"}, StringList{}), -3);
  EXPECT_NE(ws.lastmessage.find("missing.csv"), std::string::npos) << ws.lastmessage;
  EXPECT_TRUE(service.calls().empty());
}

// ---- Proxy settings ------------------------------------------------------------------------

TEST_F(WebServiceMail, ProxySettingsFile) {
  // The password is stored scrambled. After unscrambling it is trimmed like the user name, so "
  // secret " is read as "secret".
  const std::string ini = home.write("proxy.ini", "[PROXY]\r\nHOST=proxy.lab.test\r\nUSER= lab \r\nPASS=" +
                                                      scramblesetting(" secret ") + "\r\n");
  const auto config = proxyconfigfromini(ini);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->ProxyHost, "proxy.lab.test");
  // The port used when the file names none.
  EXPECT_EQ(config->ProxyPort, 3128);
  EXPECT_EQ(config->UserName, "lab");
  EXPECT_EQ(config->Password, "secret");

  EXPECT_EQ(proxyconfigfromini(home.write("p2.ini", "[PROXY]\r\nHOST=p\r\nPORT=8080\r\n"))->ProxyPort, 8080);
  // Without a host there is no proxy, whatever the port says; a missing file gives the same
  // answer.
  EXPECT_FALSE(proxyconfigfromini(home.write("p3.ini", "[PROXY]\r\nHOST=\r\nPORT=8080\r\n")));
  EXPECT_FALSE(proxyconfigfromini(home / "none.ini"));
}

// The file and mail requests go through the proxy of "ProxySettings.ini"; the plain mail
// request never does.
TEST_F(WebServiceMail, OnlyTheAttachmentRequestsUseTheProxyFile) {
  // A second fake service plays the proxy and records the requests that are sent through it.
  SoapService proxy;
  testsupport::TempDir files;
  const std::string file = files.write("r.txt", "x");
  home.write("Vantorra/ProxySettings.ini",
             "[PROXY]\r\nHOST=127.0.0.1\r\nPORT=" + std::to_string(proxy.port()) + "\r\n");

  // Names under ".invalid" never resolve, so the calls can succeed only if they go through the
  // proxy.
  ws.WSName = "http://ws.lab.invalid/svc";
  EXPECT_EQ(ws.sendattachment(file, "s", "", StringList{"to@lab.test"}, StringList{"x"}), 0)
      << ws.lastmessage;
  const auto viaproxy = proxy.calls();
  ASSERT_EQ(viaproxy.size(), 2u);
  EXPECT_EQ(viaproxy[0].operation, "doUploadtracefile");
  EXPECT_EQ(viaproxy[1].operation, "doSendEmail");

  ws.WSName = service.url();
  EXPECT_EQ(ws.sendemail("s", "to@lab.test", "", StringList{"x"}), -1);
  EXPECT_EQ(service.calls().size(), 1u);
  // The proxy file is still in place, yet the count stays at 2: the plain mail went straight to
  // the service.
  EXPECT_EQ(proxy.calls().size(), 2u);
}

TEST_F(WebServiceMail, FindWsDetails) {
  MemorySettings settings;
  setsettingssource(&settings);
  ws.findwsdetails();
  // The set-up had filled in address, user and password. Reading empty settings replaces them, so
  // nothing is left to send with.
  EXPECT_FALSE(ws.OKtoemail());
  settings.setid("WSADDRESS", "http://ws.lab.test/soap");
  settings.setid("wsuser", "lab01");
  // The password is stored scrambled in the settings too, and findwsdetails has to turn it back
  // into clear text.
  settings.setid("WSPassword", scramblesetting("s3cret"));
  ws.findwsdetails();
  EXPECT_EQ(ws.WSName, "http://ws.lab.test/soap");
  EXPECT_EQ(ws.WSuser, "lab01");
  EXPECT_EQ(ws.WSPassword, "s3cret");
  EXPECT_TRUE(ws.OKtoemail());
  EXPECT_EQ(ws.emailerrormessage, "Email error:");
}

// ---- The client itself ------------------------------------------------------------------

TEST(IProcessorClient, OperationsInSlotOrder) {
  const auto& operations = iprocessoroperations();
  // The table's order is fixed, so the tests pin its size, both ends and two positions. Stopping
  // here on a wrong size also keeps the indexes below within the table.
  ASSERT_EQ(operations.size(), 93u);
  EXPECT_STREQ(operations.front().name, "Acknowledge");
  EXPECT_STREQ(operations[66].name, "doUploadtracefile");
  EXPECT_STREQ(operations[77].name, "doSendEmail");
  EXPECT_STREQ(operations.back().name, "doGetAvailability");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    // Whether the result comes back as an attachment; invoke refuses such operations.
    bool attachment;
  } cases[] = {{"Getversion", {}, false},
               {"doInsertOrderWithAuth", {"aUser", "aPass", "Value"}, false},
               {"doGetWIP", {"value"}, false},
               {"doGetFile", {"Value"}, true},
               {"doSendEmail", {"Value"}, false}};
  for (const auto& c : cases) {
    const IProcessorOperation* op = findiprocessoroperation(c.name);
    ASSERT_TRUE(op) << c.name;
    EXPECT_EQ(std::vector<std::string>(op->arguments.begin(), op->arguments.end()), c.arguments)
        << c.name;
    EXPECT_EQ(op->returnsattachment, c.attachment) << c.name;
  }
  // Operation names must match exactly, capitals included, and an unknown one gives a null
  // pointer.
  EXPECT_FALSE(findiprocessoroperation("dosendemail"));
}

TEST(IProcessorClient, CallsAndRefusals) {
  SoapService service;
  service.answer("1.2.3");
  IProcessor client(service.url(), nullptr);
  EXPECT_EQ(client.Getversion(), "1%2E2%2E3");  // the result as the service sent it
  EXPECT_EQ(service.calls().at(0).operation, "Getversion");
  // Three refusals: a result that is an attachment, a wrong number of arguments and an unknown
  // operation. Each raises an exception before any request, so the service still counts only the
  // Getversion call.
  EXPECT_THROW(client.invoke("doGetFile", {"x"}), ESOAPError);
  EXPECT_THROW(client.invoke("doSendEmail", {}), ESOAPError);
  EXPECT_THROW(client.invoke("doNothing", {"x"}), ESOAPError);
  EXPECT_EQ(service.calls().size(), 1u);
}

TEST(IProcessorClient, Addresses) {
  testsupport::TempDir home;
  platform::setcommandline({"test_mail", "LOCALFOLDER=" + home.path()});
  // Without an address there is nothing to connect to, so this raises instead of returning a
  // client that cannot work.
  EXPECT_THROW(GetIProcessor(false, ""), ESOAPError);
  // True as first argument turns "/wsdl/" in the address into "/soap/"; false leaves the address
  // as given.
  EXPECT_EQ(GetIProcessor(true, "http://ws.test/p.dll/wsdl/IProcessor")->URL(),
            "http://ws.test/p.dll/soap/IProcessor");
  EXPECT_EQ(GetIProcessor(false, "http://ws.test/p.dll/wsdl/IProcessor")->URL(),
            "http://ws.test/p.dll/wsdl/IProcessor");
  EXPECT_TRUE(GetIProcessor(false, "http://ws.test/soap")->Transport()->ProxyHost.empty());
  home.write("Vantorra/ProxySettings.ini", "[PROXY]\r\nHOST=proxy.lab.test\r\n");
  // The proxy file is looked up again for each new client, so one written after the previous call
  // already counts.
  EXPECT_EQ(GetIProcessor(false, "http://ws.test/soap")->Transport()->ProxyHost, "proxy.lab.test");
  // A configuration passed by the caller is used as it is, even when empty, and the proxy file is
  // then ignored.
  EXPECT_TRUE(GetIProcessor(false, "http://ws.test/soap", std::make_shared<TExtraSoapConfig>())
                  ->Transport()
                  ->ProxyHost.empty());
  // This test has no fixture to tidy up after it, so it takes back the LOCALFOLDER switch itself
  // before the folder is deleted.
  platform::setcommandline({"test_mail"});
}

TEST(IProcessorClient, VerifiesTheServerOverTls) {
  // A small TLS server with one fixed answer, enough to tell a finished call from a refused
  // connection.
  testsupport::HttpServer secure(
      [](httplib::Server& s) {
        s.Post("/soap", [](const httplib::Request&, httplib::Response& res) {
          res.set_content(
              "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
              "<SOAP-ENV:Body><NS1:AcknowledgeResponse><return>yes</return>"
              "</NS1:AcknowledgeResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>",
              "text/xml");
        });
      },
      testsupport::HttpServer::Tls::On);
  auto untrusted = std::make_shared<TExtraSoapConfig>();  // the system's store only
  // The request is never answered here, because the certificate is checked while the connection is
  // set up.
  EXPECT_THROW(IProcessor(secure.url("/soap"), untrusted).Acknowledge(), ESOAPError);
  auto trusted = std::make_shared<TExtraSoapConfig>();
  // Naming the test certificate as CA file is the only difference from the refused call above.
  trusted->CAFile = testsupport::testcertificate().cert();
  EXPECT_EQ(IProcessor(secure.url("/soap"), trusted).Acknowledge(), "yes");
}

}  // namespace
