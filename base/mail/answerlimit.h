// How much of a peer's answer the library's HTTP clients take, and for how long.
//
// An answer held in memory whole (a SOAP reply, a web-service reply, a page the poster reads)
// may be at most the lab setting "WebAnswerLimitMB" megabytes (64 when not set or not a
// positive number): the transfer stops as soon as the limit is passed, and the caller reports
// an error that names the limit. A whole transfer, however slowly its bytes come, ends after
// its time limit (300 s unless the client is told otherwise) with an error naming that limit.
#pragma once

#include <cstddef>
#include <string>

// The most an answer held in memory may hold, in megabytes (the setting "WebAnswerLimitMB").
[[nodiscard]] std::size_t webanswerlimitmb();

// "The answer of <url> is larger than <mb> MB (setting WebAnswerLimitMB); it was not read".
[[nodiscard]] std::string answertoolargetext(const std::string& url, std::size_t limitmb);
// "The answer of <url> took longer than <seconds> s (the limit of a whole transfer); it was
// stopped".
[[nodiscard]] std::string answertooslowtext(const std::string& url, long seconds);

// A reply body read into memory that refuses to grow past a limit in bytes.
class boundedanswer {
 public:
  explicit boundedanswer(std::string& body, std::size_t limitbytes = webanswerlimitmb() * 1024 * 1024)
      : body_(body), limit_(limitbytes) {}
  // Appends the bytes; false (and nothing kept of them) when they would pass the limit.
  [[nodiscard]] bool append(const char* data, std::size_t size);
  bool toolarge() const { return toolarge_; }

  // A libcurl write function over a boundedanswer: returns 0, which ends the transfer with a
  // write error, once the limit is passed.
  static std::size_t curlwrite(char* data, std::size_t size, std::size_t count, void* answer);

 private:
  std::string& body_;
  std::size_t limit_;
  bool toolarge_ = false;
};
