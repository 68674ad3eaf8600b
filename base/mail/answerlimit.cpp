/*
 * Reads the size limit for answers held in memory, words the errors for passing the size or time
 * limit, and collects a transfer's bytes while they fit.
 */
#include "base/mail/answerlimit.h"

#include <charconv>

#include "base/mail/settingssource.h"
#include "platform/textcodec.h"

std::size_t webanswerlimitmb() {
  const std::string text = platform::trimmed(settingssource().findid("WebAnswerLimitMB", ""));
  long long mb = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), mb);
  // The whole text must be a number from 1 to 1048576: "20" counts, while "20 MB" gives 64.
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || mb <= 0 ||
      mb > 1024 * 1024)
    return 64;
  return static_cast<std::size_t>(mb);
}

std::string answertoolargetext(const std::string& url, std::size_t limitmb) {
  return "The answer of " + url + " is larger than " + std::to_string(limitmb) +
         " MB (setting WebAnswerLimitMB); it was not read";
}

std::string answertooslowtext(const std::string& url, long seconds) {
  return "The answer of " + url + " took longer than " + std::to_string(seconds) +
         " s (the limit of a whole transfer); it was stopped";
}

bool boundedanswer::append(const char* data, std::size_t size) {
  // Testing size against limit_ first keeps limit_ - size from wrapping. toolarge_ stays set, so
  // no later block can follow a refused one.
  if (toolarge_ || size > limit_ || body_.size() > limit_ - size) {
    toolarge_ = true;
    return false;
  }
  body_.append(data, size);
  return true;
}

std::size_t boundedanswer::curlwrite(char* data, std::size_t size, std::size_t count, void* answer) {
  const std::size_t n = size * count;
  return static_cast<boundedanswer*>(answer)->append(data, n) ? n : 0;
}
