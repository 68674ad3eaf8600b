/*
 * Carries out HTTP downloads, form posts and raw posts through libcurl, and computes MD5 hashes of
 * files. The public calls fill a Request, and Perform turns it into one curl transfer whose
 * callbacks write body, headers and progress back through that Request. The caller then copies the
 * outcome into ResponseCode, ResponseText and the error texts. Site, name, extra fields and proxy
 * belong to the object and carry over from call to call, so they must be set before posting. Log
 * lines gather in memory and reach the disk in Savelog, which the destructor runs.
 */
#include "base/mail/qzrpost.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "base/mail/answerlimit.h"
#include "base/mail/mailservices.h"
#include "base/qzrcipher.h"
#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/inifile.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "base/caughtexception.h"

// TransferInfo takes std::int64_t, while libcurl calls it with curl_off_t. curl_easy_setopt is
// variadic, so a mismatch might pass unnoticed at the call and is stopped here instead.
static_assert(std::is_same_v<curl_off_t, std::int64_t>, "curl_off_t is a 64-bit integer");

std::string TQZRPost::DefaultCheckURL = "https://example.com/";

namespace {

// One deleter serves three libcurl types: the overload that matches the pointer picks the right
// release call, on early returns as well.
struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

bool ishttps(const std::string& url) { return url.size() >= 5 && samestart(url.substr(0, 5), "https"); }

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Seconds for libcurl's low-speed limit from a time-out in milliseconds (at least one).
long seconds(int milliseconds) { return milliseconds <= 1000 ? 1L : static_cast<long>((milliseconds + 999) / 1000); }

}  // namespace

// One HTTP exchange: what to send, and what came back.
struct TQZRPost::Request {
  // Get sends no body, PostForm sends the collected pParams as multipart form data, and PostRaw
  // sends rawdata under contenttype.
  enum class Kind { Get, PostForm, PostRaw };
  Kind kind = Kind::Get;
  std::string url;
  int fd = -1;  // Get into a file: the body goes there; otherwise into body
  std::string rawdata;      // PostRaw
  std::string contenttype;  // PostRaw
  bool basicauth = false;   // PostRaw with pUsername
  // Applies to posts; GetFile and OpenURL replace it with a value derived from pTimeout.
  long lowspeedseconds = 60;
  // Filled by Perform only when fd is negative, and WriteBody relies on exactly that: with no file
  // descriptor it uses answer without testing it.
  std::optional<boundedanswer> answer;  // the body read into memory, within its limit
  std::size_t limitmb = 0;               // that limit, in megabytes

  // Outcome.
  CURLcode rc = CURLE_OK;
  std::string error;  // transport error text
  // Stays 0 when no response arrived at all.
  long status = 0;
  std::string statusline;            // "HTTP/1.1 200 OK" of the final response
  std::vector<std::string> headers;  // header lines of the final response
  std::string body;
  std::int64_t received = 0;
  // Stays -1 when the server announces no length, which GetFile treats as a failure.
  std::int64_t contentlength = -1;
  bool started = false;  // the progress has begun
  TQZRPost* owner = nullptr;

  bool transferfailed() const { return rc != CURLE_OK; }
  // libcurl reports a 404 as a completed transfer unless told otherwise, so error statuses need
  // this separate test. The two kinds of failure exclude each other.
  bool protocolerror() const { return rc == CURLE_OK && status >= 400; }
  // The message of a failure, as an exception of the client would carry it.
  std::string failuremessage() const { return transferfailed() ? error : statusline; }
};

// ---- Construction and settings --------------------------------------------------------------

TQZRPost::TQZRPost() = default;

TQZRPost::TQZRPost(ProgressCallback aProgressBar) : pProgressBar(std::move(aProgressBar)) {}

// An exception that left a destructor would end the program, so a failed save is caught here.
TQZRPost::~TQZRPost() {
  try {
    Savelog();
  } catch (...) {
    // The object's own log is what failed: the session log says so.
    logcaughtexception("Web post log");
  }
}

void TQZRPost::SetSite(const std::string& aWebsite) { pWebsite = aWebsite; }
void TQZRPost::SetName(const std::string& aName) { pName = aName; }
void TQZRPost::setusername(const std::string& aUsername, const std::string& aPassword) {
  pUsername = aUsername;
  pPassword = aPassword;
}
void TQZRPost::SetCAFile(const std::string& aCAFile) { pCAFile = aCAFile; }

std::string TQZRPost::proxyinifile() { return localfolder() + "ProxySettings.ini"; }

void TQZRPost::AddExtraField(const std::string& aName, const std::string& aValue) {
  // A name that contains "pass" in any letter case, such as "UserPassword", is logged as set or
  // empty only; the form still carries the real value.
  const bool secret = lowered(aName).find("pass") != std::string::npos;
  Log("Set field " + aName + " = " + (secret ? (aValue.empty() ? "(empty)" : "(set)") : aValue));
  // Fields are appended, so the same name added twice is sent twice, in that order.
  pParams.push_back({aName, aValue, false});
}

// ---- Log ------------------------------------------------------------------------------------

void TQZRPost::Log(const std::string& text) {
  const platform::FormatSettings& fs = platform::appformatsettings();
  const std::string stamp =
      platform::formatdatetime(fs.shortdateformat + " " + fs.longtimeformat, platform::now(), fs);
  pLogList.Add(stamp + " " + text);
}

void TQZRPost::Savelog() {
  // A poster that logged nothing creates neither folder nor file.
  if (pLogList.Empty()) return;
  const std::string folder = localfolder() + "QZRPost/";
  platform::forcefolders(folder);
  pLogname = folder + todaydd() + ".qzrpost.log";
  // One file per day of the month: a file written more than a day ago is last month's.
  struct stat st {};
  if (::stat(pLogname.c_str(), &st) == 0) {
    const auto written = std::chrono::system_clock::from_time_t(st.st_mtime);
    // With the old file gone, the append below starts a new one; a file written within the last 24
    // hours is extended.
    if (platform::clocknow() - written > std::chrono::hours(24)) ::unlink(pLogname.c_str());
  }
  appendlisttofile(pLogList, pLogname);
  // Emptied only after the append, so a later call, such as the destructor's, does not write the
  // same lines again.
  pLogList.Clear();
}

// ---- Proxy ----------------------------------------------------------------------------------

void TQZRPost::SetProxyINI(const std::string& aFile) {
  // A missing file or an empty HOST leaves the proxy that was set before in force.
  if (!platform::fileexists(aFile)) return;
  platform::IniFile ini(aFile, false);
  const std::string host = platform::trimmed(ini.ReadString("PROXY", "HOST", ""));
  if (host.empty()) return;
  Proxy proxy;
  proxy.host = host;
  proxy.port = ini.ReadInteger("PROXY", "PORT", 3128);
  proxy.user = platform::trimmed(ini.ReadString("PROXY", "USER", ""));
  try {
    // A password that cannot be deciphered is not fatal: the proxy is still taken over, with an
    // empty password, and the log gives the reason.
    proxy.password = platform::trimmed(unscramblesetting(ini.ReadString("PROXY", "PASS", "")));
  } catch (const std::exception& e) {
    Log(std::string("Proxy password unreadable: ") + e.what());
    proxy.password.clear();
  }
  pProxy = proxy;
  Log("Proxy Info: " + proxy.host + " " + inttotext(proxy.port) + " " + proxy.user + " " +
      (proxy.password.empty() ? "(empty)" : "(set)"));
  // Remembered so that ApplyProxyFile reads this file again before later transfers, in place of
  // the default one.
  pProxyIni = aFile;
}

// Runs before each transfer, so an edited file takes effect with the next call. When the file is
// gone, the proxy read earlier stays.
void TQZRPost::ApplyProxyFile() {
  const std::string file = pProxyIni.empty() ? proxyinifile() : pProxyIni;
  if (platform::fileexists(file)) SetProxyINI(file);
}

// ---- Transfers ------------------------------------------------------------------------------

std::size_t TQZRPost::WriteBody(char* data, std::size_t size, std::size_t count, void* request) {
  auto* r = static_cast<Request*>(request);
  const std::size_t n = size * count;
  if (r->fd >= 0) {
    std::size_t done = 0;
    while (done < n) {
      // write may take fewer bytes than asked, so the loop goes on from done. An interrupted call
      // is simply repeated.
      const ssize_t w = ::write(r->fd, data + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return 0;  // libcurl ends the transfer with a write error
      }
      done += static_cast<std::size_t>(w);
    }
  } else if (!r->answer->append(data, n)) {
    return 0;  // past the limit: libcurl ends the transfer with a write error
  }
  // Counted only after the whole block is stored, because GetFile compares this sum with the
  // announced length. Any return value other than n makes libcurl stop the transfer.
  r->received += static_cast<std::int64_t>(n);
  return n;
}

std::size_t TQZRPost::WriteHeader(char* data, std::size_t size, std::size_t count, void* request) {
  auto* r = static_cast<Request*>(request);
  const std::size_t n = size * count;
  // The data has no terminating zero, so the length must be given.
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a redirect or an interim 100): its headers replace the earlier.
    r->statusline = line;
    r->headers.clear();
  } else if (!line.empty()) {
    r->headers.push_back(line);
  }
  return n;
}

// Reports the direction that carries the payload: sent bytes for posts, received bytes for a Get.
// Returning 0 lets the transfer go on; any other value would end it.
int TQZRPost::TransferInfo(void* request, std::int64_t dltotal, std::int64_t dlnow,
                           std::int64_t ultotal, std::int64_t ulnow) {
  auto* r = static_cast<Request*>(request);
  const bool upload = r->kind != Request::Kind::Get;
  const std::int64_t total = upload ? ultotal : dltotal;
  const std::int64_t done = upload ? ulnow : dlnow;
  // libcurl also calls this before any size is known. Such calls are skipped, so the progress
  // opens with the first real figures.
  if (total <= 0 && done <= 0) return 0;
  if (!r->started) {
    r->started = true;
    r->owner->Progress(0, total, false);  // work begins
  }
  r->owner->Progress(done, total, true);
  return 0;
}

// Reports made during the transfer also pump events; those that open and close the work pass
// false.
void TQZRPost::Progress(std::int64_t position, std::int64_t maximum, bool pump) {
  pProgressPos = position;
  pProgressMax = maximum;
  if (pProgressBar) pProgressBar(position, maximum);
  if (pump) processevents();
}

// Runs one request to its end and reports transport failures in r. libcurl keeps pointers to
// errbuf, the raw data, the form and the header list without copying them, so all of these must
// outlive curl_easy_perform.
void TQZRPost::Perform(Request& r) {
  curlglobalinit();
  r.owner = this;
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) {
    r.rc = CURLE_FAILED_INIT;
    r.error = "cannot start an HTTP session";
    return;
  }
  CURL* c = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a program
  // with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
  // An address with another scheme, such as file or ftp, is refused by libcurl.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 15L);
  // Credentials are never carried to a plain http address by a redirect.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, r.basicauth ? "https" : "http,https");
  // The connection phase gets pTimeout, or 5000 ms when that is zero or negative.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(pTimeout > 0 ? pTimeout : 5000));
  // Ends a transfer that stays below one byte per second for the whole period. A slow one that
  // keeps moving is bounded by the total limit below.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, r.lowspeedseconds);
  const long limitseconds = pTransferLimit > 0 ? pTransferLimit : 300;
  curl_easy_setopt(c, CURLOPT_TIMEOUT, limitseconds);
  if (r.fd < 0) {
    // Bodies kept in memory get a limit: a setting of 8 allows 8 * 1024 * 1024 = 8388608 bytes.
    r.limitmb = webanswerlimitmb();
    r.answer.emplace(r.body, r.limitmb * 1024 * 1024);
  }
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host; VERIFYPEER checks the chain it was
  // issued from. Both are needed.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Sets the lowest version accepted; newer ones can still be negotiated.
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // The poster's own file goes before the process-wide default. When both are empty, libcurl keeps
  // its built-in store.
  const std::string cafile = pCAFile.empty() ? defaulttlscafile() : pCAFile;
  if (!cafile.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, cafile.c_str());
    curl_easy_setopt(c, CURLOPT_PROXY_CAINFO, cafile.c_str());
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &TQZRPost::WriteBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &TQZRPost::WriteHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TQZRPost::TransferInfo);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &r);

  // Only the proxy of the settings file is used, never one from the environment.
  std::string proxyurl;
  if (!pProxy.host.empty()) {
    // A host without a scheme gets plain http. One that names its scheme is kept as it is, and
    // that scheme decides the authentication below.
    proxyurl = pProxy.host.find("://") == std::string::npos ? "http://" + pProxy.host : pProxy.host;
    curl_easy_setopt(c, CURLOPT_PROXY, proxyurl.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(pProxy.port));
    if (!pProxy.user.empty()) {
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, pProxy.user.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, pProxy.password.c_str());
      // Basic authentication sends the password readable: only to a proxy reached over TLS.
      const bool tlsproxy = lowered(proxyurl).rfind("https://", 0) == 0;
      // CURLAUTH_ANYSAFE leaves Basic out and lets libcurl choose among the other methods the
      // proxy offers, such as Digest.
      curl_easy_setopt(c, CURLOPT_PROXYAUTH, tlsproxy ? CURLAUTH_BASIC : CURLAUTH_ANYSAFE);
    }
  } else {
    // With the option unset, libcurl would read variables such as http_proxy; the empty string
    // turns that off.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
  }

  // Declared outside the switch because the transfer runs after it; inside a case they would be
  // freed too early.
  std::unique_ptr<curl_mime, CurlFree> mime;
  std::unique_ptr<curl_slist, CurlFree> headers;
  switch (r.kind) {
    case Request::Kind::Get:
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
      break;
    case Request::Kind::PostForm: {
      mime.reset(curl_mime_init(c));
      for (const FormPart& p : pParams) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, p.name.c_str());
        if (p.isfile) {
          // Only the path is stored here: libcurl opens and reads the file during the transfer.
          curl_mime_filedata(part, p.value.c_str());
          curl_mime_type(part, "application/octet-stream");
        } else {
          // The explicit size lets a value contain zero bytes.
          curl_mime_data(part, p.value.data(), p.value.size());
        }
      }
      curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
      break;
    }
    case Request::Kind::PostRaw: {
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      // libcurl does not copy this data, so r.rawdata must stay unchanged until the transfer ends.
      // The size is given because the file may contain zero bytes.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.rawdata.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.rawdata.size()));
      const std::string type = "Content-Type: " + r.contenttype;
      headers.reset(curl_slist_append(nullptr, type.c_str()));
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
      // PostRaw sets this only after it has checked that the address is https.
      if (r.basicauth) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(c, CURLOPT_USERNAME, pUsername.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pPassword.c_str());
      }
      break;
    }
  }

  // The steady clock is not moved by changes of the system time, so the elapsed time can be relied
  // on.
  const auto started = std::chrono::steady_clock::now();
  r.rc = curl_easy_perform(c);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // Tested first because libcurl knows this case only as a write error. The partial body is
  // dropped and its memory given back.
  if (r.answer && r.answer->toolarge()) {
    r.body.clear();
    r.body.shrink_to_fit();
    r.error = answertoolargetext(r.url, r.limitmb);
  } else if (r.rc == CURLE_OPERATION_TIMEDOUT &&
             elapsed + std::chrono::milliseconds(250) >= std::chrono::seconds(limitseconds)) {
    // Not an earlier connect or low-speed time-out: the whole transfer took too long (libcurl's
    // timers may fire a few milliseconds before this clock says so).
    r.error = answertooslowtext(r.url, limitseconds);
  } else if (r.rc != CURLE_OK) {
    // errbuf holds the detailed text when libcurl wrote one; otherwise the general text for the
    // code is used.
    r.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(r.rc));
  }
  // Also read after a failure, since a response may have begun before the transfer broke off.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  curl_off_t length = -1;
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  r.contentlength = length;
  // Closes a progress that was opened, after a failure as well, by reporting the maximum as the
  // position.
  if (r.started) Progress(pProgressMax, pProgressMax, false);  // work ends
  r.started = false;
}

// ---- Posting --------------------------------------------------------------------------------

bool TQZRPost::PostForm(const std::string& aFilename, bool withfile) {
  // Reset before the checks, so an early return does not leave the previous call's outcome in
  // place.
  ResponseCode = 0;
  ResponseText.clear();
  if (pWebsite.empty()) {
    Log("Website not set.");
    return false;
  }
  if (withfile && !platform::fileexists(aFilename)) {
    Log("Missing file:" + aFilename);
    return false;
  }
  ApplyProxyFile();
  Log(pWebsite);
  if (withfile) {
    // The file becomes the last form part, after the fields from AddExtraField, under the name
    // pName.
    pParams.push_back({pName, aFilename, true});
    Log("Parameter=" + pName + " " + aFilename);
    if (ishttps(pWebsite) && !pHttpIOSSLSet) {
      Log("Versions=sslvTLSV1_2,sslvTLSV1_3");
      // The flag only limits the log line to one per object; the TLS settings themselves are made
      // in Perform.
      pHttpIOSSLSet = true;
    }
  }
  Request r;
  r.kind = Request::Kind::PostForm;
  r.url = pWebsite;
  Perform(r);
  if (r.transferfailed() || r.protocolerror()) {
    ResponseCode = static_cast<int>(r.status);
    const std::string message = r.failuremessage();
    if (withfile) {
      ResponseText = message;
    } else {
      ResponseText = message + "   " + r.statusline;
    }
    pErrstr = ResponseText;
    Log(message);
    Log("Site = " + pWebsite);
    if (withfile) Log("Filename = " + aFilename);
    Log("Name = " + pName);
    return false;
  }
  ResponseCode = static_cast<int>(r.status);
  ResponseText = r.statusline;
  Log("Got: " + ResponseText + " with " + aFilename);
  // Statuses below 400 other than 200, such as 204, also give false; ResponseText then holds the
  // status line.
  return ResponseCode == 200;
}

bool TQZRPost::PostFile(const std::string& aFilename) { return PostForm(aFilename, true); }

bool TQZRPost::PostFile(const std::string& aFilename, const std::string& aCustomer) {
  // Must come before PostForm, which sends the fields as they stand at that moment.
  AddExtraField("customer", aCustomer);
  return PostForm(aFilename, true);
}

bool TQZRPost::PostFileToFolder(const std::string& aFileName, const std::string& aTargetFolder) {
  AddExtraField("base", aTargetFolder);
  return PostForm(aFileName, true);
}

bool TQZRPost::PostNoFile() { return PostForm(std::string(), false); }

// Posts a file's bytes as the whole request body, to the given address and not to pWebsite. Unlike
// PostForm it throws on failure and returns the answer's body on success.
std::string TQZRPost::PostRaw(const std::string& aTargetURL, const std::string& aFileName,
                              const std::string& aContentType) {
  Request r;
  r.kind = Request::Kind::PostRaw;
  r.url = aTargetURL;
  std::string error;
  if (!platform::readfilebytes(aFileName, r.rawdata, &error))
    throw std::runtime_error("Cannot open file \"" + aFileName + "\": " + error);
  if (!pUsername.empty()) {
    if (!ishttps(aTargetURL))
      throw std::runtime_error("Credentials are only sent over https: " + aTargetURL);
    r.basicauth = true;
  }
  r.contenttype = aContentType;
  ApplyProxyFile();
  Perform(r);
  // Set before the throw below, so a handler can still read the code and the text.
  ResponseCode = static_cast<int>(r.status);
  ResponseText = r.transferfailed() ? r.error : r.statusline;
  if (r.transferfailed() || r.protocolerror()) throw std::runtime_error(r.failuremessage());
  return r.body;
}

std::string TQZRPost::PostXML(const std::string& aTargetURL, const std::string& aFileName) {
  return PostRaw(aTargetURL, aFileName, "text/xml");
}

// ---- Downloads ------------------------------------------------------------------------------

bool TQZRPost::GetFile(const std::string& aSourceURL, const std::string& aFileName) {
  ResponseCode = 0;
  ResponseText.clear();
  ErrorStr.clear();
  ApplyProxyFile();

  // The download goes to a temporary file beside the target, which replaces the target only
  // once it is complete: the old file is never touched before that.
  const std::filesystem::path target(aFileName);
  std::filesystem::path folder = target.parent_path();
  // A bare file name has no parent path, so the current directory is used. The temporary file must
  // share the target's folder because rename cannot cross file systems.
  if (folder.empty()) folder = ".";
  // For "data/list.txt" this gives "data/.list.txt.XXXXXX". mkstemp overwrites the six X's in
  // place, so temp holds the real name afterwards.
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    const std::string message = "Cannot create file \"" + aFileName + "\". " + std::strerror(errno);
    pErrstr = message;
    ErrorStr = message;
    Log("Exception message:" + message);
    return false;
  }
  // mkstemp creates a file only its owner can use. The new file therefore takes over the old
  // target's permission bits, or gets 0644 when there was no target.
  struct stat old {};
  ::fchmod(fd, ::stat(aFileName.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);

  Log("Asking for: " + aSourceURL);
  Request r;
  r.kind = Request::Kind::Get;
  r.url = aSourceURL;
  r.fd = fd;
  // Milliseconds are rounded up to whole seconds: 1500 gives (1500 + 999) / 1000 = 2.
  r.lowspeedseconds = seconds(pTimeout);
  Perform(r);
  // The data is forced to disk before the rename, so that a crash does not leave the target name
  // on an incomplete file. Both results count, since close may also report a write error.
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  ResponseCode = static_cast<int>(r.status);
  ResponseText = r.statusline;
  Log("Reply: " + inttotext(ResponseCode) + ": " + ResponseText);

  bool ok = false;
  if (r.transferfailed() || r.protocolerror()) {
    pErrstr = r.failuremessage();
    Log("Exception:" + pErrstr + " " + aSourceURL);
  } else if (r.status != 200) {
    pErrstr = "Unexpected reply " + r.statusline;
  } else if (r.contentlength < 0 || r.contentlength != r.received) {
    // A reply without an announced length has -1 here. It cannot be checked for completeness, so
    // it is refused like a short one.
    pErrstr = "Length " + int64totext(r.contentlength) + " announced, " + int64totext(r.received) +
              " bytes received";
    Log(pErrstr);
  } else if (!synced || !closed) {
    pErrstr = std::string("Cannot write file \"") + aFileName + "\"";
    Log("Exception message:" + pErrstr);
  } else if (::rename(temp.c_str(), aFileName.c_str()) != 0) {
    pErrstr = "Cannot replace file \"" + aFileName + "\". " + std::strerror(errno);
    ErrorStr = pErrstr;
    Log("Exception message:" + pErrstr);
  } else {
    // The rename was the last test of the chain, so the new file is already in place here.
    ok = true;
  }
  // After a successful rename the temporary name no longer exists; in the other cases the leftover
  // is removed and the old target stays.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool TQZRPost::OpenURL(const std::string& aURL) {
  Headers.Clear();
  ApplyProxyFile();
  Request r;
  r.kind = Request::Kind::Get;
  r.url = aURL;
  r.lowspeedseconds = seconds(pTimeout);
  Perform(r);
  // Kept for error statuses too, so the caller can read the page that came with a 404.
  ReplyStr = r.body;
  ResponseCode = static_cast<int>(r.status);
  ResponseText = r.transferfailed() ? r.error : r.statusline;
  for (std::string line : r.headers) {
    // Turns header lines into the name=value form, working on a copy of the line.
    for (char& ch : line)
      if (ch == ':') ch = '=';
    Headers.Add(line);
  }
  if (r.transferfailed()) {
    pErrstr = r.error;
    Log("Tried: " + aURL + " but failed.");
    return false;
  }
  if (ResponseCode == 200) return true;
  Log("Failed: " + inttotext(ResponseCode) + ": " + ResponseText);
  return false;
}

bool TQZRPost::NetCheck(const std::string& aURL) { return OpenURL(aURL.empty() ? DefaultCheckURL : aURL); }

// ---- Hashes ---------------------------------------------------------------------------------

std::string TQZRPost::HashFile(const std::string& aFileName) const {
  if (!platform::fileexists(aFileName)) return "No File";
  std::ifstream in(aFileName, std::ios::binary);
  if (!in) return "No File";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  char buffer[65536];
  // The last read usually sets the failure state but still delivers the tail, so gcount decides
  // what is hashed. A file of 100000 bytes comes as 65536 and then 34464.
  while (in) {
    in.read(buffer, sizeof buffer);
    const std::streamsize got = in.gcount();
    if (got > 0) EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(got));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0x3F gives "3F".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

void TQZRPost::md5File(const std::string& aFilename) const {
  std::filesystem::path name(aFilename);
  // The extension is replaced, not added to: the hash of "report.pdf" goes to "report.md5" in the
  // same folder.
  name.replace_extension(".md5");
  StringList lines;
  lines.Add(HashFile(aFilename));
  savelist(lines, name.string());
}

// Compares contents by their MD5 text, whatever the names are; both files are read in full.
bool TQZRPost::CompareFiles(const std::string& aSource, const std::string& aTarget) const {
  return HashFile(aSource) == HashFile(aTarget);
}
