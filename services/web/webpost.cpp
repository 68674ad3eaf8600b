/*
 * Sends one POST through libcurl and collects the answer, and decides separately whether
 * credentials may go to an address. During a transfer two callbacks fill the same webpostreply:
 * appendbody adds to the body under a size limit and readheader keeps the reason phrase. webpost
 * does not ask plainhttprefusal, so a caller with credentials has to do so first and stop when the
 * answer is not empty.
 */
#include "services/web/webpost.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "base/mail/mailservices.h"
#include "base/mail/settingssource.h"
#include "base/qzrlines.h"
#include "platform/stringlist.h"
#include "platform/textcodec.h"

namespace {

// The reply being read and the most of it that may be held.
struct replytarget {
  // Borrowed: points to the local reply in webpost, which outlives the transfer.
  webpostreply* reply;
  std::size_t limit;
  // Tells an answer over the limit from other write errors, for which libcurl gives the same code.
  bool toolarge = false;
};

size_t appendbody(char* data, size_t size, size_t count, void* target) {
  auto* t = static_cast<replytarget*>(target);
  const std::size_t n = size * count;
  // Tested before the piece is added, so the body never exceeds the limit. With a limit of 10 and
  // 8 bytes held, 2 more are kept and 3 more end the transfer.
  if (t->reply->body.size() + n > t->limit) {
    t->toolarge = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  t->reply->body.append(data, n);
  return n;
}

// Keeps the reason phrase of the last status line (a proxy's or a redirect's comes first).
size_t readheader(char* data, size_t size, size_t count, void* target) {
  const std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // "HTTP/1.1 404 Not Found" gives "Not Found", the text after the second space. A status line
    // without a phrase clears what an earlier one left.
    std::string reason;
    const auto first = line.find(' ');
    if (first != std::string::npos) {
      const auto second = line.find(' ', first + 1);
      if (second != std::string::npos) reason = platform::trimmed(line.substr(second + 1));
    }
    static_cast<webpostreply*>(target)->reason = reason;
  }
  // Returning any other number would make libcurl abort the transfer.
  return size * count;
}

bool startsnocase(const std::string& text, const std::string& start) {
  return text.size() >= start.size() &&
         platform::asciiupper(text.substr(0, start.size())) == platform::asciiupper(start);
}

}  // namespace

webpostreply webpost(const std::string& url, const std::vector<std::string>& headers,
                     const std::string& body, const TExtraSoapConfig& transport) {
  curlglobalinit();
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("the HTTP client cannot start");
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  // An empty value removes the header libcurl may add by itself, which would hold the body back
  // while it waits for the server's consent.
  list = curl_slist_append(list, "Expect:");

  webpostreply reply;
  const std::size_t limitmb = webanswerlimitmb();
  // Megabytes to bytes: 64 gives 67108864.
  replytarget target{&reply, limitmb * 1024 * 1024};
  char errortext[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl does not copy this data, so body must stay unchanged until the transfer ends. The
  // explicit size lets zero bytes inside it through.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendbody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readheader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errortext);
  setsoaptransport(curl, transport);

  const CURLcode result = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  // type points into memory of the handle, so it is copied before curl_easy_cleanup.
  char* type = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    reply.contenttype = type;
  // Released before the throws below, so a failed transfer leaks neither the list nor the handle.
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  // Tested first, as the caller would otherwise see only a general write error.
  if (target.toolarge)
    throw std::runtime_error(answertoolargetext(url, limitmb));
  if (result != CURLE_OK)
    throw std::runtime_error(errortext[0] ? errortext : curl_easy_strerror(result));
  return reply;
}

std::string urlhost(const std::string& url) {
  std::string rest = url;
  const auto scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  // The path is cut off before the "@" is looked for, so one in the path does no harm:
  // "u:p@Host:81/a@b" gives "host".
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const auto at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  // An IPv6 address is full of colons, so it is read up to its bracket and not to the first colon:
  // "[::1]:80" gives "::1".
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    return platform::tolowerutf8(rest.substr(1, close == std::string::npos ? std::string::npos
                                                                           : close - 1));
  }
  return platform::tolowerutf8(rest.substr(0, rest.find(':')));
}

bool isloopbackhost(const std::string& host) {
  const std::string h = platform::tolowerutf8(host);
  if (h == "localhost" || h == "::1") return true;
  // A literal IPv4 address 127.a.b.c: four parts of one to three digits, each at most 255. A
  // name that merely starts with "127." is a name like any other.
  if (h.rfind("127.", 0) != 0) return false;
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(h.find('.', start), h.size());
    const std::string part = h.substr(start, end - start);
    // The limit of three characters also keeps std::stoi in range. The empty-part test rejects
    // "127.0.0.1." with its trailing dot, and "127.1" fails at the end with two parts.
    if (part.empty() || part.size() > 3 || ++parts > 4) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    if (std::stoi(part) > 255) return false;
    if (end == h.size()) break;
    start = end + 1;
  }
  return parts == 4;
}

std::string plainhttprefusal(const std::string& url) {
  const std::string trimmedurl = platform::trimmed(url);
  if (startsnocase(trimmedurl, "https://")) return std::string();
  if (!startsnocase(trimmedurl, "http://"))
    return "Not sent: " + trimmedurl + " is not an http or https address";
  const std::string host = urlhost(trimmedurl);
  if (isloopbackhost(host)) return std::string();
  StringList allowed;
  // Names are compared whole and without a port, because urlhost has removed it; an entry
  // "printer:81" does not match the host "printer".
  splitline(settingssource().findid("PlainHttpHosts", ""), allowed, ';');
  for (const std::string& name : allowed)
    if (!name.empty() && platform::tolowerutf8(platform::trimmed(name)) == host) return std::string();
  return "Not sent: credentials go only over https, and " + trimmedurl +
         " is plain http to a host not named in PlainHttpHosts";
}
