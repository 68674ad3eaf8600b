/*
 * Turns one mail into one libcurl SMTP session and its outcome into log lines and a bool. Both
 * senders fill a Session with addresses, body, TLS choice and attachments, then pass it to
 * norecipient, perform and report in that order. While perform runs, debugcallback writes what the
 * server says into the same Session, so report has meaning only after perform has returned.
 * Attached files are read from disk during the transfer, which is why the senders delete them only
 * afterwards.
 */
#include "base/mail/smtpmail.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/mail/mailservices.h"
#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/datetime.h"
#include "platform/system.h"
#include "platform/textcodec.h"

namespace {

// Display words of the maker's programs, by the start of the program's file name.
struct ProgramWord {
  // Written in lower case, because senderdisplayname compares it with the lowered program name.
  const char* prefix;
  const char* word;
};
// The first match wins. No prefix here is the start of another, so the order is free; a longer
// prefix that extends one of these would have to stand before it.
constexpr ProgramWord kProgramWords[] = {
    {"vantorraws", "Web Service"},
    {"vantorraweb", "Web"},
    {"vantorrawholesale", "Wholesale"},
    {"vantorratrack", "Tracking"},
};

// Class name reported with an authentication failure.
constexpr const char* kAuthErrorClass = "ESMTPAuthError";

// Changes only A to Z, so the bytes of UTF-8 characters stay as they are and the result does not
// depend on the locale.
std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A header value on one line: CR and LF become blanks, so no value can add a header.
std::string headerline(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string base64(const std::string& bytes) {
  if (bytes.empty()) return {};
  // EVP_EncodeBlock writes four characters for each started group of three bytes and then a zero
  // byte, hence the + 1. For 4 bytes the buffer is 4 * 2 + 1 = 9 long, the call returns 8, and the
  // resize drops the zero byte.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool isascii7(const std::string& text) {
  // The unsigned type matters: where char is signed, a byte of 0x80 or more would be negative and
  // pass the test.
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Header text, encoded as UTF-8 words when it is not plain ASCII.
std::string encodedword(const std::string& text) {
  const std::string line = headerline(text);
  if (isascii7(line)) return line;
  return "=?UTF-8?B?" + base64(line) + "?=";
}

// "Name" <address>, or <address> without a name.
std::string mailbox(const std::string& name, const std::string& address) {
  const std::string addr = "<" + headerline(platform::trimmed(address)) + ">";
  if (name.empty()) return addr;
  // An encoded word is not decoded inside quotes, so a name outside ASCII goes unquoted and only
  // an ASCII name takes the quoted form below.
  if (!isascii7(name)) return encodedword(name) + " " + addr;
  std::string quoted = "\"";
  for (char c : headerline(name)) {
    // A quote or backslash would otherwise end or alter the quoted name, so each gets a backslash
    // in front.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" " + addr;
}

// The addresses of a list text separated by ";" or ",", trimmed, empty ones dropped.
std::vector<std::string> splitaddresses(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  // Runs at each separator and once more at the end, so that the last address counts without a
  // separator after it. "a@x;;b@y" gives two addresses.
  auto flush = [&]() {
    std::string a = platform::trimmed(current);
    if (!a.empty()) out.push_back(a);
    current.clear();
  };
  for (char c : text) {
    if (c == ';' || c == ',')
      flush();
    else
      current += c;
  }
  flush();
  return out;
}

std::string joinaddresses(const std::vector<std::string>& addresses) {
  std::string out;
  for (const std::string& a : addresses) {
    if (!out.empty()) out += ", ";
    out += headerline(a);
  }
  return out;
}

// The RFC 5322 date of the clock's now, in local time.
std::string maildate() {
  // Fixed English names, since the mail date format demands them and locale-aware formatting could
  // give others.
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = std::chrono::system_clock::to_time_t(platform::clocknow());
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_gmtoff is in seconds east of UTC, so this is minutes. The sign is printed apart and the
  // hours and minutes come from the magnitude: -12600 seconds is -210 minutes and prints as
  // "-0330".
  const long offset = tm.tm_gmtoff / 60;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[tm.tm_wday],
                tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                offset < 0 ? '-' : '+', (offset < 0 ? -offset : offset) / 60,
                (offset < 0 ? -offset : offset) % 60);
  return buffer;
}

// Joins 24 hex digits from 12 random bytes with the sender's domain. The domain falls back to the
// host name and then to "localhost", so the part after "@" is not left empty.
std::string messageid(const std::string& sender) {
  unsigned char random[12] = {};
  RAND_bytes(random, sizeof random);
  static const char* const digits = "0123456789abcdef";
  std::string id;
  for (unsigned char b : random) {
    // High half first: the byte 0xa7 becomes "a7".
    id += digits[b >> 4];
    id += digits[b & 15];
  }
  const std::size_t at = sender.find('@');
  std::string domain = at == std::string::npos ? std::string() : platform::trimmed(sender.substr(at + 1));
  if (domain.empty()) domain = platform::hostname();
  if (domain.empty()) domain = "localhost";
  return "<" + id + "@" + headerline(domain) + ">";
}

// The MIME type of an attachment from its file name.
std::string mimetypeofname(const std::string& name) {
  // extension() keeps the dot, as the table does, and lowering makes "Scan.PDF" match ".pdf". A
  // name without an extension, or with one not in the table, ends as application/octet-stream.
  const std::string ext = lowered(std::filesystem::path(name).extension().string());
  struct Entry {
    const char* ext;
    const char* type;
  };
  static const Entry types[] = {
      {".txt", "text/plain"},       {".log", "text/plain"},       {".csv", "text/csv"},
      {".htm", "text/html"},        {".html", "text/html"},       {".xml", "text/xml"},
      {".pdf", "application/pdf"},  {".zip", "application/zip"},  {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},      {".png", "image/png"},        {".gif", "image/gif"},
      {".bmp", "image/bmp"},        {".json", "application/json"},
  };
  for (const Entry& e : types)
    if (ext == e.ext) return e.type;
  return "application/octet-stream";
}

// One deleter for the three libcurl types; the pointer type held by the unique_ptr selects the
// overload.
struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// One SMTP session's settings and what it saw.
struct Session {
  std::string url;
  std::string host;
  int port = 25;
  bool implicittls = false;
  // Concerns STARTTLS only. Implicit TLS comes from the smtps scheme of the url and leaves this at
  // NONE, so perform has to test both fields to know whether TLS is in play.
  curl_usessl usessl = CURLUSESSL_NONE;
  bool tls12only = false;
  std::string cafile;
  std::string username;
  std::string password;
  std::string sender;
  std::string sendername;
  std::vector<std::string> to;
  // Kept apart from the address list because sendsmtpplain shows the recipients text as it was
  // given, while sendsmtptls joins the split list.
  std::string toheader;
  std::vector<std::string> cc;
  // Used for the envelope only; perform writes no header that names these addresses.
  std::vector<std::string> bcc;
  std::string subject;
  std::string body;
  std::string bodytype;
  std::vector<std::string> attachments;

  // Filled by the transfer.
  bool greeted = false;      // the server answered
  std::string partial;       // an incoming reply line not yet complete
  std::string lastreply;     // the server's last complete reply line
  std::string errortext;
  std::string rcpt;          // the address of the RCPT command waiting for its reply
  std::vector<std::pair<std::string, std::string>> refused;  // address, the server's answer
};

// libcurl calls this from within curl_easy_perform, with the Session set as CURLOPT_DEBUGDATA. It
// gathers the reply lines and pairs each RCPT command with the reply that ends it, which is how
// report can name single refused addresses. libcurl expects 0 as the result.
int debugcallback(CURL*, curl_infotype type, char* data, size_t size, void* userp) {
  auto* session = static_cast<Session*>(userp);
  // Of what goes out only the RCPT commands are looked at (credentials never are): the reply
  // that follows one tells whether the server took that address.
  if (type == CURLINFO_HEADER_OUT) {
    static constexpr std::string_view Rcpt = "RCPT TO:<";
    // The data has no closing zero byte, so its length must come from size.
    const std::string_view command(data, size);
    if (command.substr(0, Rcpt.size()) == Rcpt) {
      const std::string_view rest = command.substr(Rcpt.size());
      session->rcpt = std::string(rest.substr(0, rest.find('>')));
    }
    return 0;
  }
  if (type != CURLINFO_HEADER_IN) return 0;
  session->greeted = true;
  // A reply may arrive in pieces. Text waits in partial until its line feed comes; the loop then
  // takes out each complete line and leaves the rest for the next call.
  session->partial.append(data, size);
  std::size_t pos;
  while ((pos = session->partial.find('\n')) != std::string::npos) {
    std::string line = session->partial.substr(0, pos);
    session->partial.erase(0, pos + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    session->lastreply = line;
    // The last line of a reply ("550 ..." after any "550-..." lines) answers the RCPT.
    const bool lastline = line.size() < 4 || line[3] != '-';
    if (lastline && !session->rcpt.empty()) {
      // Reply codes that begin with 2 mean accepted. "250 OK" just clears the waiting address,
      // while "550 no such user" is stored with it.
      if (line[0] != '2') session->refused.emplace_back(session->rcpt, line);
      // Without this, later replies, such as the one to the message itself, would be taken as
      // answers for the last address.
      session->rcpt.clear();
    }
  }
  return 0;
}

// Codes that mean no usable session came about, including name lookup, certificate and URL
// trouble. report tests CURLE_USE_SSL_FAILED before calling this, so that it gets its own wording.
bool isconnectfailure(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_URL_MALFORMAT:
      return true;
    default:
      return false;
  }
}

// Runs the session; returns the transfer's code.
std::size_t discardanswer(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A message without any recipient is no message: said so, and no session is opened.
bool norecipient(StringList& log, const Session& s) {
  // One address in any of the three lists is enough, so a mail with blind copies only still goes
  // out.
  if (!s.to.empty() || !s.cc.empty() || !s.bcc.empty()) return false;
  log.Add(" ERROR: no recipient");
  return true;
}

// Sets up one easy handle from the Session, runs it and returns libcurl's code, with the reason in
// errortext on failure. libcurl keeps plain pointers to the error buffer, the two lists and the
// mime structure, so these locals must stay alive until the handle is done with them.
CURLcode perform(Session& s) {
  curlglobalinit();
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) {
    s.errortext = "cannot start a mail session";
    return CURLE_FAILED_INIT;
  }
  CURL* c = curl.get();
  // Zeroed so that an empty buffer after a failure shows that libcurl left no detail; the general
  // text for the code is used then.
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_URL, s.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // mail goes straight to its server
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // Less than one byte a second for 60 seconds ends the transfer. There is no limit on the total
  // time, so a large attachment on a slow line can still finish.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  // libcurl calls the debug function only in verbose mode. Without this line greeted, lastreply
  // and refused would stay empty and report would misjudge failures.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, debugcallback);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &s);
  // What the server sends back is read from the session's trace (lastreply), never written
  // out: without recipients libcurl would ask the server for help and print its answer.
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discardanswer);

  if (s.implicittls || s.usessl != CURLUSESSL_NONE) {
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // The plain version constant sets the lowest version; the MAX constant combined with it sets
    // the highest. Without the second, TLS 1.3 could be agreed on although exactly 1.2 was asked
    // for.
    curl_easy_setopt(c, CURLOPT_SSLVERSION,
                     s.tls12only ? static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                                       static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2)
                                 : static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // With no file named, libcurl's own default certificates stay in use.
    if (!s.cafile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.cafile.c_str());
    if (s.usessl != CURLUSESSL_NONE) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(s.usessl));
  }
  // With no user name set, libcurl does not try to log in. sendsmtptls fills the name only when
  // TLS is chosen.
  if (!s.username.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, s.username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, s.password.c_str());
  }

  // The envelope sender, which receives bounces; the From header is built separately below and
  // also carries the display name.
  const std::string from = "<" + headerline(platform::trimmed(s.sender)) + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  std::unique_ptr<curl_slist, CurlFree> rcpt;
  // To, Cc and Bcc are alike in the envelope; only the headers tell them apart.
  auto addrcpt = [&](const std::vector<std::string>& list) {
    for (const std::string& a : list) {
      const std::string r = "<" + headerline(a) + ">";
      // curl_slist_append returns the head of the list, so ownership leaves the pointer for the
      // call and comes back with the result.
      rcpt.reset(curl_slist_append(rcpt.release(), r.c_str()));
    }
  };
  addrcpt(s.to);
  addrcpt(s.cc);
  addrcpt(s.bcc);
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
  // An address the server refuses does not stop the mail for the others; the transfer fails
  // only when every address is refused.
#if LIBCURL_VERSION_NUM < 0x074500
#error "libcurl 7.69 or later is needed: a refused recipient must not stop the mail for the others"
#elif LIBCURL_VERSION_NUM >= 0x080200
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L);
#else
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
#endif

  std::vector<std::string> headers = {
      "Date: " + maildate(),
      "From: " + mailbox(s.sendername, s.sender),
      "To: " + headerline(s.toheader),
  };
  // An empty Cc header is avoided by leaving the line out.
  if (!s.cc.empty()) headers.push_back("Cc: " + joinaddresses(s.cc));
  headers.push_back("Subject: " + encodedword(s.subject));
  headers.push_back("Message-ID: " + messageid(s.sender));
  std::unique_ptr<curl_slist, CurlFree> headerlist;
  for (const std::string& h : headers) headerlist.reset(curl_slist_append(headerlist.release(), h.c_str()));
  // For a mime mail libcurl sends these lines first and adds the MIME headers itself.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerlist.get());

  // The first part is the body and each attachment follows as a part of its own.
  std::unique_ptr<curl_mime, CurlFree> mime(curl_mime_init(c));
  curl_mimepart* part = curl_mime_addpart(mime.get());
  // With the length given, a zero byte in the body does not cut it short.
  curl_mime_data(part, s.body.data(), s.body.size());
  curl_mime_type(part, (s.bodytype + "; charset=UTF-8").c_str());
  // Keeps lines short and within seven bits, so long HTML lines and UTF-8 text pass servers that
  // accept no more.
  curl_mime_encoder(part, "quoted-printable");
  for (const std::string& file : s.attachments) {
    part = curl_mime_addpart(mime.get());
    // Only the path is taken here; the content is read during curl_easy_perform, and the part gets
    // the file's name without its folder.
    curl_mime_filedata(part, file.c_str());
    curl_mime_type(part, mimetypeofname(file).c_str());
    curl_mime_encoder(part, "base64");
  }
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) s.errortext = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  // The session ends (QUIT) when the handle goes; the mime parts must outlive it.
  curl.reset();
  return rc;
}

// Logs the outcome of a session as the senders report it; true when the message went.
bool report(StringList& log, Session& s, CURLcode rc, bool credentials) {
  // Logged whatever the code says, since a transfer that succeeds may still have lost some of its
  // addresses.
  for (const auto& [address, answer] : s.refused) log.Add("Email to " + address + " refused: " + answer);
  if (rc == CURLE_LOGIN_DENIED || rc == CURLE_AUTH_ERROR) {
    log.Add(std::string(" Error: Not Authenticated ") + kAuthErrorClass + " " + s.errortext + " " +
            s.lastreply);
  } else if (rc == CURLE_USE_SSL_FAILED) {
    log.Add(" ERROR: Not connected");
    log.Add(credentials ? " ERROR: STARTTLS not offered by the server; the credentials were not sent"
                        : " ERROR: STARTTLS not offered by the server; TLS is required");
  } else if (isconnectfailure(rc) || (rc != CURLE_OK && !s.greeted)) {
    // A failure before the server's first line, such as a timeout, also lands here, even when its
    // code is not one of those in isconnectfailure.
    log.Add(" ERROR: Not connected");
    log.Add("ERROR: " + s.errortext);
  } else if (rc != CURLE_OK) {
    log.Add("ERROR: " + s.errortext);
  }
  // Empty after the label when the server said nothing.
  log.Add(" INFO: " + s.lastreply);
  if (s.greeted) log.Add(" INFO: Was connected");
  return rc == CURLE_OK;
}

// An IPv6 address holds colons that would run into the port: "::1" becomes "[::1]". One already in
// brackets stays as it is, and front() is reached only when a colon was found, so on a text that
// is not empty.
std::string bracketed(const std::string& host) {
  if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
  return host;
}

}  // namespace

void SMTPDefn::clear() {
  Hostname.clear();
  Username.clear();
  Password.clear();
  CAFile.clear();
  Port = 25;
  TLS = 0;
  SSLV = 0;
}

std::string senderdisplayname(const std::string& sender) {
  const std::size_t at = sender.find('@');
  const std::string first = at == std::string::npos ? std::string() : propercase(sender.substr(0, at));
  const std::string program = filenamenoext(exefilename());
  std::string word = propercase(program);
  const std::string lower = lowered(program);
  for (const ProgramWord& p : kProgramWords)
    if (lower.rfind(p.prefix, 0) == 0) {
      word = p.word;
      break;
    }
  return first + " (" + word + ")";
}

// "a@x; !b@y; !" puts a@x in cc and b@y in bcc and drops the lone "!". Both lists are appended to,
// not cleared.
void addccaddresses(const std::string& copytext, StringList& cc, StringList& bcc) {
  StringList parts;
  splitnonempty(copytext, ';', parts);
  for (const std::string& raw : parts) {
    std::string address = platform::trimmed(raw);
    if (address.empty()) continue;
    if (address[0] == '!') {
      address = platform::trimmed(address.substr(1));
      if (!address.empty()) bcc.Add(address);
    } else {
      cc.Add(address);
    }
  }
}

// The first test looks at the very first character, so leading blanks defeat it. The search then
// needs the bare tag, without attributes, and stops at 512 characters to stay cheap on long
// bodies.
bool bodyishtml(const std::string& body) {
  if (!body.empty() && body[0] == '<') return true;
  return lowered(body.substr(0, 512)).find("<html>") != std::string::npos;
}

// Maps the definition to a Session and runs it. The log is cleared first, so even the exception
// for a bad port leaves it empty; port 0 passes the check.
bool sendsmtptls(StringList& log, const SMTPDefn& defn, const std::string& sender,
                 bool deleteattachments, const StringList& body, const std::string& attachments,
                 const std::string& subject, const std::string& copytext,
                 const std::string& recipients, bool plainbody, bool htmlbody) {
  log.Clear();
  if (defn.Port < 0 || defn.Port > 65535)
    throw std::out_of_range("Port " + inttotext(defn.Port) + " is out of range");

  Session s;
  s.host = platform::trimmed(defn.Hostname);
  s.port = defn.Port;
  // Credentials only ever go over TLS: outside TLS 1 to 3 no authentication is attempted.
  const bool tls = defn.TLS >= 1 && defn.TLS <= 3;
  const bool credentials = tls && !defn.Username.empty();
  s.implicittls = defn.TLS == 1;
  if (defn.TLS == 2) s.usessl = CURLUSESSL_ALL;
  // "When offered" is enough for a mail without login. With a user name it is raised to
  // "required", so that a server without STARTTLS ends the session before the password could go in
  // clear.
  if (defn.TLS == 3) s.usessl = credentials ? CURLUSESSL_ALL : CURLUSESSL_TRY;
  s.tls12only = defn.SSLV == 1;
  s.cafile = defn.CAFile.empty() ? defaulttlscafile() : defn.CAFile;
  if (credentials) {
    s.username = defn.Username;
    s.password = defn.Password;
  }
  s.url = std::string(s.implicittls ? "smtps://" : "smtp://") + bracketed(s.host) + ":" + inttotext(s.port);

  std::string first = " INFO: " + s.host + " on port " + inttotext(s.port) + " ";
  first += s.tls12only ? "Versions=sslvTLSV1_2" : "Versions=sslvTLSV1_2,sslvTLSV1_3";
  log.Add(first);

  s.sender = sender;
  s.sendername = senderdisplayname(sender);
  // The semicolons become commas for the log line; splitaddresses would accept either.
  std::string recipienttext = recipients;
  for (char& ch : recipienttext)
    if (ch == ';') ch = ',';
  s.to = splitaddresses(recipienttext);
  s.toheader = joinaddresses(s.to);
  StringList cc, bcc;
  addccaddresses(copytext, cc, bcc);
  s.cc.assign(cc.begin(), cc.end());
  s.bcc.assign(bcc.begin(), bcc.end());
  log.Add(" INFO: From " + sender + " to " + recipienttext);
  s.subject = subject;
  s.body = body.Text();
  // plainbody wins over htmlbody, and the body's own look decides only when both are false.
  s.bodytype = !plainbody && (htmlbody || bodyishtml(s.body)) ? "text/html" : "text/plain";

  StringList names;
  // A carriage return marks a list with one name per line; a single path is taken whole, blanks
  // included.
  if (attachments.find('\r') != std::string::npos)
    names.SetText(attachments);
  else if (!attachments.empty())
    names.Add(attachments);
  for (const std::string& name : names) {
    if (name.empty() || !platform::fileexists(name)) continue;
    s.attachments.push_back(name);
    log.Add(" INFO: Attached " + name);
  }

  // The && matters: without a recipient perform is not called. report receives the Session by
  // reference and so sees what the transfer filled in.
  const bool sent = !norecipient(log, s) && report(log, s, perform(s), credentials);
  // Tests the whole text as one path, whether or not the mail was sent.
  if (deleteattachments && !attachments.empty() && platform::fileexists(attachments)) {
    // With the error code form a failed delete raises nothing, so the result of the mail still
    // reaches the caller.
    std::error_code ec;
    std::filesystem::remove(attachments, ec);
  }
  return sent;
}

bool sendsmtpplain(StringList& log, const std::string& hosttext, const std::string& sender,
                   const std::string& sendername, bool deleteattachments, const StringList& body,
                   const std::string& attachments, const std::string& subject,
                   const std::string& copytext, const std::string& recipients, bool starttls) {
  log.Clear();
  Session s;
  if (starttls) {
    s.usessl = CURLUSESSL_TRY;
    s.cafile = defaulttlscafile();
  }
  // "mail.example:2525" gives that host and 2525, and "mail.example:" gives port 25. Without a
  // colon substr(0, npos) takes the whole text.
  const std::size_t colon = hosttext.find(':');
  s.host = platform::trimmed(hosttext.substr(0, colon));
  s.port = 25;
  if (colon != std::string::npos) {
    const std::string porttext = platform::trimmed(hosttext.substr(colon + 1));
    s.port = porttext.empty() ? 25 : texttoint(porttext);
  }
  if (s.port < 0 || s.port > 65535)
    throw std::out_of_range("Port " + inttotext(s.port) + " is out of range");
  s.url = "smtp://" + s.host + ":" + inttotext(s.port);
  log.Add(" INFO: " + s.host + " on port " + inttotext(s.port));

  s.sender = sender;
  s.sendername = sendername.empty() ? senderdisplayname(sender) : sendername;
  s.to = splitaddresses(recipients);
  s.toheader = recipients;
  StringList cc, bcc;
  addccaddresses(copytext, cc, bcc);
  s.cc.assign(cc.begin(), cc.end());
  s.bcc.assign(bcc.begin(), bcc.end());
  log.Add(" INFO: From " + sender + " to " + recipients);
  s.subject = subject;
  s.body = body.Text();
  s.bodytype = "text/html";

  StringList names;
  splitnonempty(attachments, '|', names);
  for (const std::string& raw : names) {
    const std::string name = platform::trimmed(raw);
    if (name.empty() || !platform::fileexists(name)) continue;
    s.attachments.push_back(name);
    log.Add(" INFO: Attached " + name);
  }

  // No user name is set in this sender, so credentials is false.
  const bool sent = !norecipient(log, s) && report(log, s, perform(s), false);
  if (deleteattachments) {
    // Goes by the names that were attached, so files that were skipped are not touched; a failed
    // mail deletes them too.
    for (const std::string& name : s.attachments) {
      std::error_code ec;
      std::filesystem::remove(name, ec);
    }
  }
  return sent;
}
