// The web clients' shared round trip: where credentials may go over plain http, and how large
// an answer may be, against a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "base/mail/settingssource.h"
#include "services/web/webpost.h"
#include "tests/services/programruntime.h"
#include "tests/support/httpserver.h"

namespace {

class WebPost : public ::testing::Test {
 protected:
  MemorySettings settings;
  programruntime::settingsscope settingsscope_{settings};
};

TEST_F(WebPost, CredentialsGoOverPlainHttpOnlyToALoopbackAddress) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"http://127.0.0.1/x", true},
      {"http://127.1.2.3:8080/x", true},
      {"http://127.255.255.255/x", true},
      {"http://localhost/x", true},
      {"http://LocalHost:81/x", true},
      {"http://[::1]:8/x", true},
      {"http://u@127.0.0.1/x", true},
      {"http://127.0.0.1.lab-sync.example/x", false},
      {"http://127.0.0.1.lab-sync.example:80/x", false},
      {"http://127.lab.example/x", false},
      {"http://127.0.0/x", false},
      {"http://127.0.0.1.5/x", false},
      {"http://127.0.0.256/x", false},
      {"http://127.0.0.1./x", false},
      {"http://127.0.0.01a/x", false},
      {"http://localhost.example/x", false},
      {"http://127.0.0.1@lab-sync.example/x", false},
      {"http://10.0.0.1/x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plainhttprefusal(c.url).empty(), c.allowed) << c.url;
    EXPECT_EQ(isloopbackhost(urlhost(c.url)), c.allowed) << c.url;
  }
  // A name the lab lists is allowed, whatever it looks like.
  settings.setid("PlainHttpHosts", "127.0.0.1.lab-sync.example");
  EXPECT_EQ(plainhttprefusal("http://127.0.0.1.lab-sync.example/x"), "");
  EXPECT_FALSE(isloopbackhost("127.0.0.1.lab-sync.example"));
}

// A peer that answers every POST with size bytes, streamed in pieces of 1 MB, and counts what
// it got onto the wire before the client went.
class StreamingPeer {
 public:
  explicit StreamingPeer(std::size_t size)
      : size_(size), server_([this](httplib::Server& s) {
          s.Post("/big", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/json",
                [this](std::size_t, httplib::DataSink& sink) {
                  const std::string piece(1024 * 1024, 'x');
                  while (sent_ < size_) {
                    const std::size_t n = std::min(piece.size(), size_ - sent_);
                    if (!sink.write(piece.data(), n)) break;
                    sent_ += n;
                  }
                  if (sent_ >= size_) sink.done();
                  return sent_ >= size_;
                },
                [this](bool) {
                  std::lock_guard<std::mutex> lock(mutex_);
                  finished_ = true;
                  cv_.notify_all();
                });
          });
        }) {}

  std::string url() const { return server_.url("/big"); }
  // What was written when the answer ended (completed or cut off by the client).
  std::size_t sentwhenfinished() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(60), [this] { return finished_; });
    EXPECT_TRUE(finished_) << "the answer never ended";
    return sent_;
  }

 private:
  std::size_t size_;
  std::atomic<std::size_t> sent_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool finished_ = false;
  testsupport::HttpServer server_;  // last: stopped first
};

TEST_F(WebPost, AnAnswerLargerThanTheLimitIsRefusedWhileItArrives) {
  constexpr std::size_t MB = 1024 * 1024;
  EXPECT_EQ(webanswerlimitmb(), 64u);
  {
    StreamingPeer peer(200 * MB);
    try {
      (void)webpost(peer.url(), {"Content-Type: application/json"}, "{}", TExtraSoapConfig());
      ADD_FAILURE() << "a 200 MB answer was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("larger than 64 MB"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("WebAnswerLimitMB"), std::string::npos) << e.what();
    }
    // The client stopped reading soon after the limit: the rest was never sent.
    EXPECT_LT(peer.sentwhenfinished(), 100 * MB);
  }

  // The lab's setting moves the limit; an answer within it arrives whole.
  settings.setid("WebAnswerLimitMB", "1");
  EXPECT_EQ(webanswerlimitmb(), 1u);
  {
    StreamingPeer peer(MB);
    const webpostreply reply = webpost(peer.url(), {}, "{}", TExtraSoapConfig());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.size(), MB);
  }
  {
    StreamingPeer peer(MB + 1);
    EXPECT_THROW((void)webpost(peer.url(), {}, "{}", TExtraSoapConfig()), std::runtime_error);
  }
  for (const char* bad : {"", "0", "-5", "lots", "12x"}) {
    settings.setid("WebAnswerLimitMB", bad);
    EXPECT_EQ(webanswerlimitmb(), 64u) << bad;
  }
}

}  // namespace
