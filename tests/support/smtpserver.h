// A real SMTP server for tests: scripts/smtp-test-server.py (aiosmtpd under Debian's
// /usr/bin/python3) on 127.0.0.1, on a free port, with a mailbox folder of its own.
//
//   testsupport::SmtpServer server(testsupport::SmtpServer::Mode::StartTls);
//   defn.Hostname = server.host(); defn.Port = server.port(); defn.CAFile = server.cafile();
//   defn.Username = server.user(); defn.Password = server.password();
//   ... send ...
//   auto mails = server.messages();          // everything delivered so far, in order
//   mails[0].header("Subject"); mails[0].recipients; mails[0].authuser; mails[0].parts()
//
// Modes: Plain (no TLS, AUTH offered in clear), StartTls (STARTTLS offered, AUTH after it),
// Tls (implicit TLS). AUTH LOGIN/PLAIN accept user()/password() only; a wrong password is
// answered 535. The TLS modes use testcertificate(); clients trust it through cafile().
//
// The constructor returns once the server answers and raises std::runtime_error, with the
// server's own output, when it cannot start: a test that needs it then fails, never skips.
// Start one per test suite (SetUpTestSuite) or per test; the destructor stops it. The test
// target must define DRENMOR_SOURCE_DIR (the source tree, where scripts/ is found).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/support/testcert.h"

#ifndef DRENMOR_SOURCE_DIR
#error "DRENMOR_SOURCE_DIR must name the source tree"
#endif

namespace testsupport {

// One delivered message.
struct SmtpMessage {
  std::string from;                     // envelope sender
  std::vector<std::string> recipients;  // envelope recipients (to, cc and bcc)
  bool authenticated = false;           // the client logged in
  std::string authuser;                 // as whom
  bool tls = false;                     // the session ran over TLS
  std::string data;                     // the message as received (headers and body)

  // One MIME part (or the whole message when it is not multipart).
  struct Part {
    std::string headers;  // the part's header block
    std::string contenttype;  // e.g. "text/html; charset=UTF-8"
    std::string filename;     // of an attachment, else empty
    std::string body;         // decoded from base64 or quoted-printable
  };

  // The value of the first header of that name (any case), unfolded; empty when absent.
  std::string header(const std::string& name) const { return headervalue(headerblock(data), name); }
  // The leaf parts of the message, in order.
  std::vector<Part> parts() const {
    std::vector<Part> out;
    collect(data, out);
    return out;
  }

  static std::string headerblock(const std::string& entity) {
    const std::size_t end = entity.find("\r\n\r\n");
    return end == std::string::npos ? entity : entity.substr(0, end + 2);
  }
  static std::string bodyof(const std::string& entity) {
    const std::size_t end = entity.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : entity.substr(end + 4);
  }
  static std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  static std::string headervalue(const std::string& block, const std::string& name) {
    std::string unfolded;
    for (std::size_t i = 0; i < block.size(); ++i) {
      if (block[i] == '\r' && i + 2 < block.size() && block[i + 1] == '\n' &&
          (block[i + 2] == ' ' || block[i + 2] == '\t')) {
        i += 1;  // a folded line continues the header
        continue;
      }
      unfolded += block[i];
    }
    const std::string want = lower(name) + ":";
    std::size_t start = 0;
    while (start < unfolded.size()) {
      std::size_t end = unfolded.find("\r\n", start);
      if (end == std::string::npos) end = unfolded.size();
      const std::string line = unfolded.substr(start, end - start);
      if (lower(line.substr(0, want.size())) == want) {
        std::string value = line.substr(want.size());
        const std::size_t first = value.find_first_not_of(" \t");
        return first == std::string::npos ? std::string() : value.substr(first);
      }
      start = end + 2;
    }
    return {};
  }
  static std::string parameter(const std::string& value, const std::string& name) {
    const std::string lv = lower(value);
    const std::size_t at = lv.find(lower(name) + "=");
    if (at == std::string::npos) return {};
    std::size_t start = at + name.size() + 1;
    if (start < value.size() && value[start] == '"') {
      const std::size_t end = value.find('"', start + 1);
      return value.substr(start + 1, end - start - 1);
    }
    const std::size_t end = value.find_first_of("; \t\r\n", start);
    return value.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  static std::string decodebase64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, buffer = 0;
    for (char c : text) {
      const std::size_t v = alphabet.find(c);
      if (v == std::string::npos) continue;  // line breaks and padding
      buffer = (buffer << 6) | static_cast<int>(v);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out += static_cast<char>((buffer >> bits) & 0xFF);
      }
    }
    return out;
  }
  static std::string decodequotedprintable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '=' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
        i += 2;  // soft line break
      } else if (text[i] == '=' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  }
  static void collect(const std::string& entity, std::vector<Part>& out) {
    const std::string block = headerblock(entity);
    const std::string type = headervalue(block, "Content-Type");
    const std::string body = bodyof(entity);
    if (lower(type).rfind("multipart/", 0) == 0) {
      const std::string delimiter = "--" + parameter(type, "boundary");
      std::size_t pos = body.find(delimiter);
      while (pos != std::string::npos) {
        std::size_t start = body.find("\r\n", pos);
        if (start == std::string::npos || body.compare(pos + delimiter.size(), 2, "--") == 0) break;
        start += 2;
        const std::size_t next = body.find("\r\n" + delimiter, start);
        if (next == std::string::npos) break;
        collect(body.substr(start, next - start), out);
        pos = next + 2;
      }
      return;
    }
    Part part;
    part.headers = block;
    part.contenttype = type;
    part.filename = parameter(headervalue(block, "Content-Disposition"), "filename");
    const std::string encoding = lower(headervalue(block, "Content-Transfer-Encoding"));
    if (encoding == "base64")
      part.body = decodebase64(body);
    else if (encoding == "quoted-printable")
      part.body = decodequotedprintable(body);
    else
      part.body = body;
    out.push_back(std::move(part));
  }
};

class SmtpServer {
 public:
  enum class Mode { Plain, StartTls, Tls };

  // The addresses of refused are answered 550 at RCPT ("550 5.1.1 <address>: Recipient
  // address rejected", or the answer of an entry "address=answer"); the others are taken.
  explicit SmtpServer(Mode mode = Mode::Plain, std::string user = "labuser",
                      std::string password = "secret", std::vector<std::string> refused = {})
      : mode_(mode), user_(std::move(user)), password_(std::move(password)), refused_(std::move(refused)) {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/drenmorsmtp-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder for the SMTP server");
    folder_ = tmpl + "/";
    mailbox_ = folder_ + "mailbox/";
    std::filesystem::create_directories(mailbox_);
    std::string lasterror;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (start(lasterror)) return;
    }
    cleanup();
    throw std::runtime_error("the SMTP test server did not start: " + lasterror);
  }
  ~SmtpServer() {
    stop();
    cleanup();
  }
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  std::string hosttext() const { return host_ + ":" + std::to_string(port_); }  // host:port
  Mode mode() const { return mode_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // The certificate to trust (the CA file of a client); empty in Plain mode.
  std::string cafile() const { return mode_ == Mode::Plain ? std::string() : testcertificate().cert(); }
  const std::string& mailbox() const { return mailbox_; }

  // The messages delivered so far, in order of arrival.
  std::vector<SmtpMessage> messages() const {
    std::vector<std::string> stems;
    for (const auto& entry : std::filesystem::directory_iterator(mailbox_))
      if (entry.path().extension() == ".json") stems.push_back(entry.path().stem().string());
    std::sort(stems.begin(), stems.end());
    std::vector<SmtpMessage> out;
    for (const std::string& stem : stems) out.push_back(readmessage(mailbox_ + stem));
    return out;
  }
  // Waits until at least count messages were delivered; false when the time ran out.
  bool waitformessages(std::size_t count, int timeoutms = 10000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    while (messages().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // Empties the mailbox.
  void clearmailbox() const {
    for (const auto& entry : std::filesystem::directory_iterator(mailbox_)) std::filesystem::remove(entry.path());
  }
  // Stops the server (a later connection is refused); the mailbox stays readable.
  void stop() {
    if (handle_.running()) platform::stopprocess(handle_);
  }
  // Starts the stopped server again on the same port; raises std::runtime_error when it cannot.
  void restart() {
    stop();
    std::string error;
    if (!start(error, port_)) throw std::runtime_error("the SMTP test server did not start again: " + error);
  }

 private:
  static int freeport() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
    ::close(fd);
    return port;
  }

  static std::string readfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // The envelope file is small flat JSON written by the script: read its fields directly.
  static std::string jsonstring(const std::string& json, std::size_t& pos) {
    std::string out;
    pos = json.find('"', pos);
    if (pos == std::string::npos) return out;
    for (++pos; pos < json.size() && json[pos] != '"'; ++pos) {
      if (json[pos] == '\\' && pos + 1 < json.size()) ++pos;
      out += json[pos];
    }
    ++pos;
    return out;
  }
  static SmtpMessage readmessage(const std::string& stem) {
    SmtpMessage m;
    m.data = readfile(stem + ".eml");
    const std::string json = readfile(stem + ".json");
    auto field = [&](const std::string& name) { return json.find("\"" + name + "\":"); };
    std::size_t pos = field("mail_from");
    if (pos != std::string::npos) {
      pos += 12;
      m.from = jsonstring(json, pos);
    }
    pos = field("rcpt_tos");
    if (pos != std::string::npos) {
      const std::size_t end = json.find(']', pos);
      pos = json.find('[', pos);
      while (true) {
        const std::size_t quote = json.find('"', pos);
        if (quote == std::string::npos || quote > end) break;
        pos = quote;
        m.recipients.push_back(jsonstring(json, pos));
      }
    }
    pos = field("authenticated");
    m.authenticated = pos != std::string::npos && json.compare(pos + 16, 5, " true") == 0;
    pos = field("auth_user");
    if (pos != std::string::npos) {
      pos += 12;
      m.authuser = jsonstring(json, pos);
    }
    pos = field("tls");
    m.tls = pos != std::string::npos && json.compare(pos + 6, 5, " true") == 0;
    return m;
  }

  bool start(std::string& error, int port = 0) {
    port_ = port > 0 ? port : freeport();
    if (port_ <= 0) {
      error = "no free port";
      return false;
    }
    const std::string ready = folder_ + "ready";
    const std::string log = folder_ + "server.log";
    std::filesystem::remove(ready);
    std::vector<std::string> args = {"python3", std::string(DRENMOR_SOURCE_DIR) + "/scripts/smtp-test-server.py",
                                     "--port", std::to_string(port_), "--mailbox", mailbox_,
                                     "--user", user_, "--password", password_,
                                     "--ready", ready, "--log", log, "--mode"};
    args.push_back(mode_ == Mode::Plain ? "plain" : mode_ == Mode::StartTls ? "starttls" : "tls");
    for (const std::string& address : refused_) args.insert(args.end(), {"--refuse", address});
    if (mode_ != Mode::Plain) {
      args.insert(args.end(), {"--cert", testcertificate().cert(), "--key", testcertificate().key()});
    }
    // Debian's interpreter: the first python3 on PATH may lack Debian's aiosmtpd.
    if (!platform::startprocess("/usr/bin/python3", args, folder_, handle_, error)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(ready)) {
      int exitcode = 0;
      if (!platform::processrunning(handle_, exitcode)) {
        error = "the server ended with exit code " + std::to_string(exitcode) + ": " + readfile(log);
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        platform::stopprocess(handle_);
        error = "no answer within 20 seconds: " + readfile(log);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  void cleanup() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  Mode mode_;
  std::string user_;
  std::string password_;
  std::vector<std::string> refused_;
  std::string host_ = "127.0.0.1";
  int port_ = 0;
  std::string folder_;
  std::string mailbox_;
  platform::ProcessHandle handle_;
};

}  // namespace testsupport
