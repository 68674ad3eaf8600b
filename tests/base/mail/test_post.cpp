// The HTTP poster against real servers on loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "base/mail/mailservices.h"
#include "base/mail/qzrpost.h"
#include "base/qzrcipher.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrsystem.h"
#include "platform/system.h"
#include "tests/support/httpserver.h"
#include "tests/support/tempdir.h"
#include "tests/support/testcert.h"

#include "tests/support/testhelpers.h"

namespace {

using testsupport::HttpServer;
using testsupport::TempDir;

using testsupport::mentions;

// Puts each log line in brackets on a line of its own for failure messages, so empty lines and
// trailing spaces stay visible.
std::string dump(const StringList& log) {
  std::string out;
  for (const std::string& l : log) out += "  [" + l + "]\n";
  return out;
}

// Each test gets a local folder of its own (the log and the proxy settings live there).
class PosterTest : public ::testing::Test {
 protected:
  // localfolder() follows the LOCALFOLDER argument, so whatever the poster writes ends up in the
  // temporary folder. TearDown removes the argument again, because the folder goes with the
  // fixture.
  void SetUp() override { platform::setcommandline({"test_mail", "LOCALFOLDER=" + home.path()}); }
  void TearDown() override { platform::setcommandline({"test_mail"}); }
  // The result ends in a separator; the tests append file names to it directly.
  std::string local() const { return localfolder(); }
  TempDir home;
};

// ---- Posting forms --------------------------------------------------------------------------

struct Received {
  // Held while a handler on a server thread stores a request. The tests read the vectors after the
  // post has returned.
  std::mutex lock;
  std::vector<httplib::MultipartFormData> parts;
  std::vector<std::string> names;
  // Clears first, so only the latest request is kept. The files of a request are a multimap, so
  // two parts with the same field name both appear in names.
  void take(const httplib::Request& req) {
    std::lock_guard<std::mutex> guard(lock);
    parts.clear();
    names.clear();
    for (const auto& [name, part] : req.files) {
      names.push_back(name);
      parts.push_back(part);
    }
  }
  // Returns the first part with that field name, or nullptr. The pointer leads into parts and is
  // stale after the next take().
  const httplib::MultipartFormData* find(const std::string& name) {
    for (const auto& p : parts)
      if (p.name == name) return &p;
    return nullptr;
  }
};

// The returned function holds a reference to received, so received has to be declared before the
// server and outlive it.
HttpServer::Routes formroutes(Received& received) {
  return [&received](httplib::Server& s) {
    s.Post("/upload", [&received](const httplib::Request& req, httplib::Response& res) {
      received.take(req);
      res.set_content("stored", "text/plain");
    });
    s.Post("/created", [](const httplib::Request&, httplib::Response& res) { res.status = 201; });
    s.Post("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  };
}

struct PostCase {
  const char* name;
  int how;  // 0 PostFile, 1 PostFile with customer, 2 PostFileToFolder
  // Empty when no part besides the file is expected.
  const char* field;
  const char* value;
};

void PrintTo(const PostCase& c, std::ostream* os) { *os << c.name; }

class PostForm : public PosterTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostForm, SendsTheFileAndItsField) {
  Received received;
  HttpServer server(formroutes(received));
  // The length is given because the text contains a NUL, at which a string built from the bare
  // literal would end after seven bytes. The comparison below thus shows that binary content
  // arrives uncut.
  const std::string file = home.write("job 1.oma", std::string("JOB=1\r\n\0bin", 10));
  TQZRPost poster;
  poster.SetSite(server.url("/upload"));
  bool ok = false;
  switch (GetParam().how) {
    case 0: ok = poster.PostFile(file); break;
    case 1: ok = poster.PostFile(file, "CUST01"); break;
    default: ok = poster.PostFileToFolder(file, "incoming/oma"); break;
  }
  EXPECT_TRUE(ok) << dump(poster.LogLines());
  EXPECT_EQ(poster.ResponseCode, 200);
  // ResponseText is the whole status line, not just the reason.
  EXPECT_EQ(poster.ResponseText, "HTTP/1.1 200 OK");
  EXPECT_TRUE(mentions(poster.LogLines(), "Got: HTTP/1.1 200 OK with " + file));
  EXPECT_TRUE(mentions(poster.LogLines(), "Parameter=file " + file));
  const auto* part = received.find("file");
  ASSERT_NE(part, nullptr);
  // The form carries the bare file name; the local folder is not sent.
  EXPECT_EQ(part->filename, "job 1.oma");
  EXPECT_EQ(part->content, std::string("JOB=1\r\n\0bin", 10));
  EXPECT_EQ(part->content_type, "application/octet-stream");
  // With a field named, the form has exactly two parts, the file and the field; without one it has
  // the file alone.
  if (GetParam().field[0]) {
    const auto* extra = received.find(GetParam().field);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->content, GetParam().value);
    EXPECT_EQ(received.names.size(), 2u);
  } else {
    EXPECT_EQ(received.names.size(), 1u);
  }
}

// The customer travels in the field "customer" and the target folder in the field "base". The last
// argument turns each case's name into the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Forms, PostForm,
                         ::testing::Values(PostCase{"FileOnly", 0, "", ""},
                                           PostCase{"WithCustomer", 1, "customer", "CUST01"},
                                           PostCase{"ToFolder", 2, "base", "incoming/oma"}),
                         [](const ::testing::TestParamInfo<PostCase>& info) { return std::string(info.param.name); });

TEST_F(PosterTest, FormKeepsEarlierPartsAndNameIsSettable) {
  Received received;
  HttpServer server(formroutes(received));
  const std::string a = home.write("a.txt", "A");
  const std::string b = home.write("b.txt", "B");
  TQZRPost poster;
  poster.SetSite(server.url("/upload"));
  poster.SetName("upload");
  ASSERT_TRUE(poster.PostFile(a));
  // The same poster is used again, so this second request carries a.txt once more along with
  // b.txt. Since take() clears its lists, the count of two below comes from this request alone.
  ASSERT_TRUE(poster.PostFile(b));
  EXPECT_EQ(std::count(received.names.begin(), received.names.end(), "upload"), 2);
}

TEST_F(PosterTest, StatusOtherThan200IsFalse) {
  Received received;
  HttpServer server(formroutes(received));
  const std::string file = home.write("a.txt", "A");
  struct Case {
    const char* path;
    int code;
    bool error;
  };
  // 201 is a success in HTTP terms, yet PostFile returns true for 200 only. No route exists for
  // /none, so the server itself answers 404. Each case gets a fresh poster, because parts and log
  // lines would otherwise carry over.
  for (const Case& c : {Case{"/created", 201, false}, Case{"/broken", 500, true}, Case{"/none", 404, true}}) {
    TQZRPost poster;
    poster.SetSite(server.url(c.path));
    EXPECT_FALSE(poster.PostFile(file)) << c.path;
    EXPECT_EQ(poster.ResponseCode, c.code) << c.path;
    if (c.error) {
      EXPECT_EQ(poster.ReportError(), poster.ResponseText);
      // Searching backwards from position 0 can only match at the start, so this checks the
      // prefix, such as "HTTP/1.1 500", and leaves the reason text open.
      EXPECT_EQ(poster.ResponseText.rfind("HTTP/1.1 " + std::to_string(c.code), 0), 0u);
      EXPECT_TRUE(mentions(poster.LogLines(), "Site = " + server.url(c.path)));
      EXPECT_TRUE(mentions(poster.LogLines(), "Filename = " + file));
      EXPECT_TRUE(mentions(poster.LogLines(), "Name = file"));
    }
  }
}

TEST_F(PosterTest, NothingIsPostedWithoutSiteOrFile) {
  TQZRPost poster;
  // The file does not exist either, but the log must name the missing site.
  EXPECT_FALSE(poster.PostFile(home / "a.txt"));
  EXPECT_TRUE(mentions(poster.LogLines(), "Website not set."));
  poster.SetSite("http://127.0.0.1:1/");
  EXPECT_FALSE(poster.PostFile(home / "missing.txt"));
  EXPECT_TRUE(mentions(poster.LogLines(), "Missing file:" + home / "missing.txt"));
  // No reply was received in either attempt, so the code keeps its initial 0.
  EXPECT_EQ(poster.ResponseCode, 0);
}

TEST_F(PosterTest, PostNoFileSendsTheFieldsAndMasksPasswords) {
  Received received;
  HttpServer server(formroutes(received));
  TQZRPost poster;
  poster.SetSite(server.url("/upload"));
  poster.AddExtraField("job", "42");
  // The field name decides the masking: the value goes out unchanged in the form, while the log
  // shows "(set)" in its place.
  poster.AddExtraField("Password", "hunter2");
  EXPECT_TRUE(poster.PostNoFile());
  ASSERT_NE(received.find("job"), nullptr);
  EXPECT_EQ(received.find("Password")->content, "hunter2");
  EXPECT_TRUE(mentions(poster.LogLines(), "Set field job = 42"));
  EXPECT_TRUE(mentions(poster.LogLines(), "Set field Password = (set)"));
  EXPECT_FALSE(mentions(poster.LogLines(), "hunter2"));

  // Nothing is expected to listen on port 1, so there is no status line to report, and ReportError
  // still has to return some text.
  TQZRPost refused;
  refused.SetSite("http://127.0.0.1:1/");
  EXPECT_FALSE(refused.PostNoFile());
  EXPECT_FALSE(refused.ReportError().empty());
  EXPECT_TRUE(mentions(refused.LogLines(), "Site = http://127.0.0.1:1/"));
}

// ---- Raw posts ------------------------------------------------------------------------------

TEST_F(PosterTest, PostRawAuthenticatesOnlyOverHttps) {
  std::mutex lock;
  // Both servers below share these, so each check sees the values of the most recent request,
  // whichever server took it.
  std::string authorization, contenttype, body;
  auto routes = [&](httplib::Server& s) {
    s.Post("/xml", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> guard(lock);
      authorization = req.get_header_value("Authorization");
      contenttype = req.get_header_value("Content-Type");
      body = req.body;
      res.set_content("<ok/>", "text/xml");
    });
  };
  HttpServer plain(routes);
  HttpServer secure(routes, HttpServer::Tls::On);
  const std::string file = home.write("order.xml", "<order/>");

  TQZRPost anonymous;
  // PostXML returns the body of the reply and sets the content type itself. Without a user name no
  // Authorization header is sent, which reads back as an empty string.
  EXPECT_EQ(anonymous.PostXML(plain.url("/xml"), file), "<ok/>");
  EXPECT_EQ(contenttype, "text/xml");
  EXPECT_EQ(body, "<order/>");
  EXPECT_EQ(authorization, "");

  TQZRPost poster;
  poster.setusername("lab", "pw");
  // Once a user name is set, a plain http address raises an exception; the same post goes through
  // over https below.
  EXPECT_THROW(poster.PostRaw(plain.url("/xml"), file, "application/xml"), std::runtime_error);
  // The server presents the test certificate, which has to be named as an authority before the
  // poster accepts it.
  poster.SetCAFile(testsupport::testcertificate().cert());
  EXPECT_EQ(poster.PostRaw(secure.url("/xml"), file, "application/xml"), "<ok/>");
  EXPECT_EQ(authorization, "Basic bGFiOnB3");  // lab:pw
  EXPECT_EQ(contenttype, "application/xml");
  // Unlike PostFile, PostRaw returns the reply body, so it signals a failed status and a missing
  // file by throwing instead of returning false.
  EXPECT_THROW(poster.PostRaw(secure.url("/none"), file, "text/xml"), std::runtime_error);
  EXPECT_THROW(poster.PostRaw(secure.url("/xml"), home / "missing.xml", "text/xml"), std::runtime_error);
}

// ---- Downloads ------------------------------------------------------------------------------

HttpServer::Routes downloadroutes() {
  return [](httplib::Server& s) {
    s.Get("/file", [](const httplib::Request&, httplib::Response& res) { res.set_content("new content", "text/plain"); });
    // Redirects to /file, so a caller that follows it ends with status 200 and the same content.
    s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file"); });
    s.Get("/nolength", [](const httplib::Request&, httplib::Response& res) {
      // The provider is called until it reports done: the first call at offset 0 writes 11 bytes,
      // the next ends the body. A chunked reply carries no Content-Length.
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) sink.write("new content", 11);
        else sink.done();
        return true;
      });
    });
    s.Get("/short", [](const httplib::Request&, httplib::Response& res) {
      // Announces 1000 bytes, sends 11 and drops the connection.
      res.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset == 0) {
          sink.write("new content", 11);
          return true;
        }
        // Returning false cancels the transfer, which leaves the client with 11 of the 1000
        // announced bytes.
        return false;
      });
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/large", [](const httplib::Request&, httplib::Response& res) {
      // This size is the final position and maximum that the progress test expects.
      res.set_content(std::string(300000, 'L'), "application/octet-stream");
    });
  };
}

struct GetCase {
  const char* name;
  const char* path;  // empty: a server that is not there
  bool ok;
  // The status of the last reply, or 0 when there was none. It can be 200 although ok is false,
  // because a good status does not prove a complete transfer.
  int code;
};

void PrintTo(const GetCase& c, std::ostream* os) { *os << c.name; }

class GetFile : public PosterTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(GetFile, ReplacesTheTargetOnlyWhenComplete) {
  HttpServer server(downloadroutes());
  const std::string folder = home.mkdir("lists");
  // The target exists beforehand, so the test can tell a replaced file from an untouched one.
  const std::string target = home.write("lists/prices.txt", "old content");
  TQZRPost poster;
  const std::string url = GetParam().path[0] ? server.url(GetParam().path) : "http://127.0.0.1:1/file";
  EXPECT_EQ(poster.GetFile(url, target), GetParam().ok) << dump(poster.LogLines());
  EXPECT_EQ(poster.ResponseCode, GetParam().code);
  // After any failure the old content must still be there, even when part of the new content had
  // already arrived.
  EXPECT_EQ(TempDir::read(target), GetParam().ok ? "new content" : "old content");
  EXPECT_TRUE(mentions(poster.LogLines(), "Asking for: " + url));
  EXPECT_TRUE(mentions(poster.LogLines(), "Reply: " + std::to_string(GetParam().code) + ": "));
  if (!GetParam().ok) {
    EXPECT_FALSE(poster.ReportError().empty());
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
  // The folder is listed after success and failure alike, and only the target itself may be in it.
  EXPECT_EQ(left, std::vector<std::string>{"prices.txt"}) << "no temporary or safety file stays behind";
}

// NoContentLength fails although all 11 bytes arrive, since without an announced length a complete
// body cannot be told from one cut off. ShortTransfer fails because 11 of 1000 bytes came. A 204
// brings no file, so it does not replace the target either.
INSTANTIATE_TEST_SUITE_P(
    Replies, GetFile,
    ::testing::Values(GetCase{"Complete", "/file", true, 200}, GetCase{"Redirected", "/moved", true, 200},
                      GetCase{"NoContentLength", "/nolength", false, 200},
                      GetCase{"ShortTransfer", "/short", false, 200}, GetCase{"NotFound", "/none", false, 404},
                      GetCase{"NoContent", "/empty", false, 204}, GetCase{"Refused", "", false, 0}),
    [](const ::testing::TestParamInfo<GetCase>& info) { return std::string(info.param.name); });

TEST_F(PosterTest, GetFileCreatesANewTargetAndReportsAnUnwritableOne) {
  HttpServer server(downloadroutes());
  TQZRPost poster;
  // There is no earlier file here, so the download must also work with nothing to replace.
  EXPECT_TRUE(poster.GetFile(server.url("/file"), home / "new.txt"));
  EXPECT_EQ(TempDir::read(home / "new.txt"), "new content");

  // The missing folders are not created. The failure comes back as false with ErrorStr filled, and
  // the exception behind it appears only in the log.
  EXPECT_FALSE(poster.GetFile(server.url("/file"), home / "no/such/folder/x.txt"));
  EXPECT_FALSE(poster.ErrorStr.empty());
  EXPECT_TRUE(mentions(poster.LogLines(), "Exception message:"));
}

TEST_F(PosterTest, ProgressRunsToTheEndAndPumpsEvents) {
  HttpServer server(downloadroutes());
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  int pumped = 0;
  // The hook is shared by the whole process and refers to a local counter, so it is removed again
  // before the counter goes out of scope.
  setprocesseventshook([&] { ++pumped; });
  {
    // The callback stores into seen, which is declared outside this block and therefore outlives
    // the poster.
    TQZRPost poster([&](std::int64_t position, std::int64_t maximum) { seen.emplace_back(position, maximum); });
    ASSERT_TRUE(poster.GetFile(server.url("/large"), home / "large.bin"));
    EXPECT_EQ(poster.ProgressPosition(), 300000);
    EXPECT_EQ(poster.ProgressMaximum(), 300000);
  }
  setprocesseventshook(nullptr);
  ASSERT_FALSE(seen.empty());
  // The first report comes at position 0 and the last has position and maximum both at 300000, so
  // a progress bar starts empty and ends full.
  EXPECT_EQ(seen.front().first, 0);
  EXPECT_EQ(seen.back().first, 300000);
  EXPECT_EQ(seen.back().second, 300000);
  EXPECT_GT(pumped, 0);
}

TEST_F(PosterTest, HttpsVerifiesTheServer) {
  HttpServer server(downloadroutes(), HttpServer::Tls::On);
  const std::string target = home.write("list.txt", "old content");
  // Both posters ask for the same address and target, so the authority file is the only difference
  // between the refusal and the success.
  TQZRPost untrusting;
  EXPECT_FALSE(untrusting.GetFile(server.url("/file"), target));
  EXPECT_EQ(TempDir::read(target), "old content");

  TQZRPost poster;
  poster.SetCAFile(testsupport::testcertificate().cert());
  EXPECT_TRUE(poster.GetFile(server.url("/file"), target)) << dump(poster.LogLines());
  EXPECT_EQ(TempDir::read(target), "new content");
}

TEST_F(PosterTest, DownloadHookLoadsListsFromAddresses) {
  // Has to run before loadlist is given an address, as it connects the list loader to the
  // downloads.
  registermailservices();
  HttpServer server([](httplib::Server& s) {
    s.Get("/list.txt", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("A=1\r\nB=2\r\n", "text/plain");
    });
  });
  StringList list;
  loadlist(list, server.url("/list.txt"));
  // The CRLF line ends are removed, and the last one does not produce an empty third line.
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"A=1", "B=2"}));
  // The same list is used again to show that a failed download empties it instead of leaving the
  // earlier lines, with lastioerror telling the failure apart from an empty list.
  loadlist(list, server.url("/none"));
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(lastioerror, -4);
}

// ---- Reading addresses ----------------------------------------------------------------------

TEST_F(PosterTest, OpenUrlKeepsBodyStatusAndHeaders) {
  HttpServer server([](httplib::Server& s) {
    s.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Stamp", "12:30:05");
      res.set_content("hello", "text/plain");
    });
    s.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
      res.status = 410;
      res.set_content("gone", "text/plain");
    });
  });
  TQZRPost poster;
  ASSERT_TRUE(poster.OpenURL(server.url("/page")));
  EXPECT_EQ(poster.ReplyStr, "hello");
  EXPECT_EQ(poster.ResponseCode, 200);
  EXPECT_NE(poster.Headers.IndexOf("Content-Type= text/plain"), -1) << poster.Headers.Text();
  // Every colon of a header line becomes an equals sign, those in the value included: "X-Stamp:
  // 12:30:05" is kept as "X-Stamp= 12=30=05". Code that reads times or addresses from Headers has
  // to allow for this.
  EXPECT_NE(poster.Headers.IndexOf("X-Stamp= 12=30=05"), -1) << poster.Headers.Text();

  // The result is false, but the body of the error reply is still kept in ReplyStr.
  EXPECT_FALSE(poster.OpenURL(server.url("/gone")));
  EXPECT_EQ(poster.ReplyStr, "gone");
  EXPECT_TRUE(mentions(poster.LogLines(), "Failed: 410: HTTP/1.1 410 Gone"));

  // Without any reply there is no status to log, so the log names the address tried instead.
  EXPECT_FALSE(poster.OpenURL("http://127.0.0.1:1/page"));
  EXPECT_TRUE(mentions(poster.LogLines(), "Tried: http://127.0.0.1:1/page but failed."));
}

TEST_F(PosterTest, NetCheckWithoutAddressUsesTheDefault) {
  // Atomic because the handler counts on a server thread while the test reads the value on its
  // own.
  std::atomic<int> hits{0};
  HttpServer server([&](httplib::Server& s) {
    s.Get("/", [&](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("up", "text/plain");
    });
  });
  const std::string saved = TQZRPost::DefaultCheckURL;
  // The default is a static member shared by all posters, so it is saved and put back for later
  // tests. The check in between is an EXPECT, which lets the restoring line run even when it
  // fails.
  TQZRPost::DefaultCheckURL = server.url("/");
  TQZRPost poster;
  EXPECT_TRUE(poster.NetCheck(""));
  TQZRPost::DefaultCheckURL = saved;
  EXPECT_EQ(hits.load(), 1);
}

// ---- Proxy ------------------------------------------------------------------------------------

TEST_F(PosterTest, ProxyComesFromTheSettingsFileWithoutItsPassword) {
  std::mutex lock;
  std::string target, proxyauth;
  HttpServer proxy([&](httplib::Server& s) {
    // A request to a proxy carries the full address instead of a path, so the route accepts any
    // target.
    s.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> guard(lock);
      target = req.target;
      proxyauth = req.get_header_value("Proxy-Authorization");
      res.set_content("via proxy", "text/plain");
    });
  });
  // The spaces around the host must be trimmed before use, and the password is stored in scrambled
  // form, as the poster expects to find it.
  home.write("Vantorra/ProxySettings.ini", "[PROXY]\r\nHOST= 127.0.0.1 \r\nPORT=" +
                                                    std::to_string(proxy.port()) + "\r\nUSER=proxyuser\r\nPASS=" +
                                                    scramblesetting("proxypw") + "\r\n");
  TQZRPost poster;
  // The poster contacts only the proxy, so this host name never has to resolve.
  ASSERT_TRUE(poster.OpenURL("http://lists.lab.test/prices.txt")) << dump(poster.LogLines());
  EXPECT_EQ(poster.ReplyStr, "via proxy");
  EXPECT_EQ(target, "http://lists.lab.test/prices.txt");
  EXPECT_EQ(proxyauth, "") << "a password goes to a plain proxy only when challenged, never as basic";
  EXPECT_EQ(poster.GetProxyINI(), local() + "ProxySettings.ini");
  // The log shows host, port and user but only "(set)" for the password; the checks below rule out
  // both its clear and its scrambled form.
  EXPECT_TRUE(mentions(poster.LogLines(), "Proxy Info: 127.0.0.1 " + std::to_string(proxy.port()) + " proxyuser (set)"))
      << dump(poster.LogLines());
  EXPECT_FALSE(mentions(poster.LogLines(), "proxypw"));
  EXPECT_FALSE(mentions(poster.LogLines(), scramblesetting("proxypw")));
}

TEST_F(PosterTest, ProxyFileWithoutHostIsIgnored) {
  home.write("Vantorra/ProxySettings.ini", "[PROXY]\r\nHOST=\r\nPORT=1\r\n");
  HttpServer server(downloadroutes());
  TQZRPost poster;
  // Had the file been used, the request would have gone to port 1 and failed. An empty host means
  // a direct connection, and GetProxyINI then returns an empty string.
  EXPECT_TRUE(poster.OpenURL(server.url("/file")));
  EXPECT_EQ(poster.GetProxyINI(), "");
}

// ---- Log ------------------------------------------------------------------------------------

TEST_F(PosterTest, LogIsAppendedToTheDaysFileWhenTheObjectGoes) {
  // The name holds only the day of the month, so the same name comes round again every month.
  const std::string logfile = local() + "QZRPost/" + todaydd() + ".qzrpost.log";
  { TQZRPost idle; }
  EXPECT_FALSE(std::filesystem::exists(logfile)) << "no lines, no file";

  home.write("Vantorra/QZRPost/" + todaydd() + ".qzrpost.log", "last month\r\n");
  utimbuf old{};
  // Sets the file back by 3 * 86400 = 259200 seconds, three days: it bears today's name but was
  // clearly not written today.
  old.actime = old.modtime = ::time(nullptr) - 3 * 86400;
  ::utime(logfile.c_str(), &old);
  {
    TQZRPost poster;
    // With no site set this logs one line without needing a server. The line reaches the file when
    // the poster is destroyed at the end of the block.
    poster.PostNoFile();  // logs "Website not set."
  }
  const std::string text = TempDir::read(logfile);
  EXPECT_EQ(text.find("last month"), std::string::npos) << "an older file is last month's and goes first";
  EXPECT_NE(text.find(" Website not set.\r\n"), std::string::npos) << text;
  {
    TQZRPost poster;
    poster.PostNoFile();
  }
  // The file is now from today, so the second poster adds to it where the first one replaced it.
  const std::string twice = TempDir::read(logfile);
  EXPECT_GT(twice.size(), text.size()) << "lines of the same day are appended";
}

// ---- Hashes -----------------------------------------------------------------------------------

TEST_F(PosterTest, HashesFilesWithMd5) {
  TQZRPost poster;
  const std::string abc = home.write("abc.txt", "abc");
  // The well-known MD5 test value for "abc", written in upper case.
  EXPECT_EQ(poster.HashFile(abc), "900150983CD24FB0D6963F7D28E17F72");
  // A missing file yields this text in place of a hash, without an exception, so callers must
  // compare against it.
  EXPECT_EQ(poster.HashFile(home / "none"), "No File");
  // Writes the hash and a line end to a file beside the original, with the extension replaced:
  // abc.txt gives abc.md5.
  poster.md5File(abc);
  EXPECT_EQ(TempDir::read(home / "abc.md5"), "900150983CD24FB0D6963F7D28E17F72\r\n");
  const std::string copy = home.write("copy.bin", "abc");
  const std::string other = home.write("other.bin", "abd");
  EXPECT_TRUE(poster.CompareFiles(abc, copy));
  EXPECT_FALSE(poster.CompareFiles(abc, other));
  // Two missing files count as equal, so a true result does not prove that either file exists.
  EXPECT_TRUE(poster.CompareFiles(home / "none1", home / "none2"));
}

}  // namespace
