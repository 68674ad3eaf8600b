// External REST messages against a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/zycommon.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "services/web/externalmess.h"
#include "tests/support/httpserver.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

// One request as the server received it, copied so that it outlives the handler. The flag is
// needed because get_header_value gives an empty string both for a missing header and for an empty
// one.
struct Seen {
  std::string path, contenttype, authorization, body;
  bool hasauthorization = false;
};

// Each test runs the same path: settings() writes the file, message() sends through mess, the
// handler on the server's side stores a Seen, and seen() and log() show what went out and what was
// written down.
class ExternalMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2024, 5, 10, 9, 0, 0)));
    zyfilesfolder = home.path();
  }
  void TearDown() override {
    zyfilesfolder.clear();
    clock_.reset();
  }
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  // Mode 0600 keeps the warning about a readable token file out of the log, which HeadersAndBody
  // compares as a whole. The warning test widens the mode again after this call.
  void settings(const std::string& host, const std::string& token, int mode) {
    const std::string file = home.write("tracking.data", "[Message]\r\nHost=" + host + "\r\nToken=" + token +
                                                             "\r\n[Tracking]\r\nMode=" + std::to_string(mode) + "\r\n");
    ::chmod(file.c_str(), 0600);
  }
  // Works on the fixture's one object, which keeps the settings of its first send. A test that
  // needs other settings to take effect must make a new texternalmessobj.
  void message(int type, std::int64_t job, const std::string& data, const std::string& user) {
    mess.Messtype = type;
    mess.Jobnum = job;
    mess.Messagedata = data;
    mess.Userid = user;
    mess.sendexternalmessage();
  }
  std::vector<Seen> seen() {
    // The handler fills the list on a server thread, so the copy is made under the lock and the
    // test can then read it freely.
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
  }
  std::string log() { return TempDir::read(home / "logs/10ExternalMessaging.log"); }

  TempDir home;
  texternalmessobj mess;
  std::mutex mutex;
  std::vector<Seen> requests;
  int status = 200;
  // Declared last so that it is built after the mutex, list and status its handler uses, and
  // destroyed before them.
  testsupport::HttpServer server{[this](httplib::Server& s) {
    // The pattern takes a POST to any path, so a wrong path shows up in Seen instead of as a 404.
    s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back({req.path, req.get_header_value("Content-Type"),
                          req.get_header_value("Authorization"), req.body,
                          req.has_header("Authorization")});
      res.status = status;
      // Only a 200 gets a JSON body here. For the 404 the log is expected to show "Not Found"
      // after the code.
      if (status == 200) res.set_content("{\"ok\":true}", "application/json");
    });
  }};
};

TEST_F(ExternalMessages, HeadersAndBody) {
  settings(server.url("/api/msg"), "tok123", 1);
  message(1, 1234, "Locked \xC3\xA9\n\"q\"\\", "ann");
  const auto got = seen();
  // An ASSERT, since got[0] must not be read from an empty list.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, "/api/msg");
  EXPECT_EQ(got[0].contenttype, "application/json");
  EXPECT_EQ(got[0].authorization, "Bearer tok123");
  EXPECT_EQ(got[0].body,
            "{\"RefernceId\":\"1234\",\"LockedMessage\":\"Locked \\u00E9\\u000A\\\"q\\\"\\\\\",\"UserId\":\"ann\"}");
  EXPECT_EQ(log(), "Instru message\r\n{\"RefernceId\":\"1234\",\"LockedMessage\":\"Locked \xC3\xA9\\u000A\\\"q\\\"\\\\\","
                   "\"UserId\":\"ann\"}\r\nResponse:200\r\n{\"ok\":true}\r\n");
  EXPECT_EQ(log().find("tok123"), std::string::npos) << "the token never reaches the log";
}

TEST_F(ExternalMessages, TrayWithoutTokenAndOtherAnswers) {
  settings(server.url("/t"), "", 1);
  message(2, 7, "T-01", "bob");
  status = 404;
  message(2, 8, "T-02", "bob");
  auto got = seen();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FALSE(got[0].hasauthorization);
  EXPECT_EQ(got[0].body, "{\"RefernceId\":\"7\",\"AssignTray\":\"T-01\",\"UserId\":\"bob\"}");
  EXPECT_NE(log().find("Response:404\r\nNot Found\r\n"), std::string::npos) << log();
  message(3, 9, "x", "bob");
  EXPECT_EQ(seen().size(), 2u) << "type 3 sends nothing";
  // A body for job 9 would hold the number in quotes, so this shows that type 3 is not logged
  // either.
  EXPECT_EQ(log().find("\"9\""), std::string::npos);
}

TEST_F(ExternalMessages, NothingSentOutsideModeOneOrWithoutHost) {
  for (const auto& [host, mode] : std::vector<std::pair<std::string, int>>{
           {server.url("/m"), 2}, {server.url("/m"), 3}, {"", 1}}) {
    // A new object for each case: a shared one would keep mode 2 from the first case, and the
    // other two would prove nothing.
    texternalmessobj fresh;
    settings(host, "t", mode);
    fresh.Messtype = 1;
    fresh.Jobnum = 1;
    fresh.sendexternalmessage();
  }
  EXPECT_TRUE(seen().empty());
  EXPECT_EQ(log(), "");
}

TEST_F(ExternalMessages, SettingsAreReadOnce) {
  settings(server.url("/first"), "", 1);
  message(1, 1, "a", "u");
  // Both address and mode change. If the file were read again, mode 2 would stop the second
  // message, so two requests, both to /first, show that the first settings still hold.
  settings(server.url("/second"), "", 2);
  message(1, 2, "b", "u");
  const auto got = seen();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].path, "/first");
}

TEST_F(ExternalMessages, RefusedConnectionAndPlainHttp) {
  int port = 0;
  {
    // Started only to learn a port number, then destroyed at the end of the block so that the
    // connection is refused.
    testsupport::HttpServer gone(nullptr);
    port = gone.port();
  }
  settings("http://127.0.0.1:" + std::to_string(port) + "/x", "", 1);
  message(1, 1, "a", "u");
  const std::string text = log();
  EXPECT_EQ(text.find("Response:"), std::string::npos);
  // No response line, yet more than the heading: the failed attempt still leaves text in the log.
  EXPECT_GT(text.size(), std::string("Instru message\r\n").size());

  // Removed so that the checks below see only what the second object writes.
  std::filesystem::remove(home / "logs/10ExternalMessaging.log");
  texternalmessobj other;
  // A token with a plain http address outside loopback stops the send. HeadersAndBody shows that a
  // token does go to the loopback server.
  settings("http://tracking.example.test/x", "secret", 1);
  other.Messtype = 1;
  other.sendexternalmessage();
  EXPECT_NE(log().find("Not sent: credentials go only over https"), std::string::npos) << log();
  EXPECT_EQ(log().find("secret"), std::string::npos);
}

TEST_F(ExternalMessages, ATokenFileOthersCanReadIsNoted) {
  settings(server.url("/m"), "tok", 1);
  ::chmod((home / "tracking.data").c_str(), 0644);
  message(1, 1, "a", "u");
  // rfind from position 0 tests the start of the text: the warning comes before the lines of the
  // message itself.
  EXPECT_EQ(log().rfind("Warning: tracking.data holds a token", 0), 0u) << log();
}

TEST(JsonString, Escapes) {
  EXPECT_EQ(jsonstring("a\tb", true), "\"a\\u0009b\"");
  // A character above U+FFFF becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper
  // ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
  EXPECT_EQ(jsonstring("\xF0\x9F\x98\x80", true), "\"\\uD83D\\uDE00\"");
  EXPECT_EQ(jsonstring("\xF0\x9F\x98\x80", false), "\"\xF0\x9F\x98\x80\"");
  // JSON demands escapes only for control characters below 0x20, so 0x7F goes out unchanged.
  EXPECT_EQ(jsonstring("\x7F", true), "\"\x7F\"");
}

}  // namespace
