// The HTTP round trip the lab's web clients share: one POST with its headers and body over
// libcurl (HTTP/1.1, no "Expect: 100-continue"), the status line, the reply's body and
// content type coming back; and the rule for where credentials may go.
//
// https addresses are always verified (peer and host name, TLS 1.2 at least, with the
// transport's CA file, else defaulttlscafile(), else the system's store). A request that
// carries credentials (a password, a bearer token) goes over plain http only to a loopback
// host or to a host the lab names in the setting "PlainHttpHosts" (";"-separated host names,
// empty by default); plainhttprefusal says why it may not go.
//
// An answer is held in memory whole, so one larger than the lab setting "WebAnswerLimitMB"
// (megabytes, 64 when not set or not a positive number) is refused: the transfer stops as soon
// as the limit is passed and webpost raises an error that names the limit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/mail/answerlimit.h"  // webanswerlimitmb
#include "base/mail/iprocessor.h"

struct webpostreply {
  long status = 0;
  std::string reason;       // the status line's reason phrase ("Not Found")
  std::string contenttype;
  std::string body;
};

// Posts body to url. Raises std::runtime_error with the transfer's error text when no answer
// came (refused connection, time-out, TLS failure) or when the answer passes the size limit;
// any HTTP status is an answer.
[[nodiscard]] webpostreply webpost(const std::string& url, const std::vector<std::string>& headers,
                                   const std::string& body, const TExtraSoapConfig& transport);

// The host of an address ("http://user@host:port/path" gives "host"), lower-cased.
std::string urlhost(const std::string& url);
// True for "localhost", ::1 and a literal address 127.x.y.z (four numeric parts); a host name
// such as "127.0.0.1.example" is not loopback.
bool isloopbackhost(const std::string& host);
// Empty when credentials may be sent to url: an https address, or an http one to a loopback
// host or to a host listed in "PlainHttpHosts". Otherwise the reason, naming the address.
std::string plainhttprefusal(const std::string& url);
