// A loopback peer that streams a generated answer, so that it never holds the answer itself:
// the tests of answer limits and transfer times use it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/httpserver.h"

namespace testsupport {

// A peer that answers every GET and POST of "/answer" with a chunked body of `size` bytes,
// written in pieces of `piece` bytes with `pause` between them, and that ends the answer
// (complete) after `patience` however much was sent. It counts what it got onto the wire and
// tells whether the client stayed to the end.
class GeneratedPeer {
 public:
  struct Pace {
    std::size_t size;
    std::size_t piece;
    std::chrono::milliseconds pause{0};
    std::chrono::milliseconds patience{std::chrono::seconds(60)};
  };

  explicit GeneratedPeer(Pace pace)
      : pace_(pace), server_([this](httplib::Server& s) {
          const auto answer = [this](const httplib::Request&, httplib::Response& res) {
            const auto began = std::chrono::steady_clock::now();
            res.set_chunked_content_provider(
                "text/xml",
                [this, began](std::size_t, httplib::DataSink& sink) {
                  const std::string piece(pace_.piece, 'x');
                  while (sent_ < pace_.size && std::chrono::steady_clock::now() - began < pace_.patience) {
                    const std::size_t n = std::min(piece.size(), pace_.size - sent_);
                    if (!sink.write(piece.data(), n)) return false;
                    sent_ += n;
                    if (pace_.pause.count() > 0) std::this_thread::sleep_for(pace_.pause);
                  }
                  sink.done();
                  completed_ = true;
                  return true;
                },
                [this](bool) {
                  std::lock_guard<std::mutex> lock(mutex_);
                  finished_ = true;
                  cv_.notify_all();
                });
          };
          s.Get("/answer", answer);
          s.Post("/answer", answer);
        }) {}

  std::string url() const { return server_.url("/answer"); }
  // What was written when the answer ended (completed or cut off by the client).
  std::size_t sentwhenfinished() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(60), [this] { return finished_; });
    EXPECT_TRUE(finished_) << "the answer never ended";
    return sent_;
  }
  // Whether the answer went out to its end (false: the client went before).
  bool completed() {
    (void)sentwhenfinished();
    return completed_;
  }

 private:
  Pace pace_;
  std::atomic<std::size_t> sent_{0};
  std::atomic<bool> completed_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool finished_ = false;
  testsupport::HttpServer server_;  // last: stopped first
};

}  // namespace testsupport
