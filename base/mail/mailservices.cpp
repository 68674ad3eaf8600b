/*
 * Connects the mail and web transports to hooks of the base library, and keeps the process-wide
 * default certificate path behind a mutex. Registration starts libcurl first, then hands over two
 * adapters that fit TQZRPost and the SMTP sender to the hook signatures.
 */
#include "base/mail/mailservices.h"

#include <curl/curl.h>

#include <mutex>

#include "base/mail/qzrpost.h"
#include "base/mail/smtpmail.h"
#include "base/qzrfiles.h"
#include "base/qzrsystem.h"
#include "platform/system.h"

namespace {

// A function-local static is built on first use, so a caller that runs during static
// initialisation finds it ready.
std::mutex& camutex() {
  static std::mutex m;
  return m;
}

std::string& caholder() {
  static std::string path = platform::getenvironment("VANTORRA_CA_FILE");
  return path;
}

bool download(const std::string& address, const std::string& file, const downloadprogress& progress,
              std::string& error) {
  TQZRPost poster(progress ? TQZRPost::ProgressCallback(progress) : TQZRPost::ProgressCallback());
  if (poster.GetFile(address, file)) return true;
  error = poster.ReportError().empty() ? "Download failed: " + address : poster.ReportError();
  return false;
}

bool sendplain(const plainmailmessage& m, StringList& log) {
  return sendsmtpplain(log, m.hosttext, m.sender, m.sendername, m.deleteattachments, m.body,
                       m.attachment, m.subject, m.copy, m.recipient, true);
}

}  // namespace

void curlglobalinit() {
  // call_once makes concurrent first callers wait until curl_global_init has returned, so none
  // starts a transfer early.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void registermailservices() {
  curlglobalinit();
  setdownloadhook(download);
  setplainmailsender(sendplain);
}

std::string defaulttlscafile() {
  std::lock_guard<std::mutex> lock(camutex());
  return caholder();
}

void setdefaulttlscafile(const std::string& path) {
  std::lock_guard<std::mutex> lock(camutex());
  caholder() = path;
}
