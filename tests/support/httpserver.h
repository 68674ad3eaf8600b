// A real HTTP (or HTTPS) server for tests: cpp-httplib inside the test program, on
// 127.0.0.1 and a free port, running on its own thread.
//
//   testsupport::HttpServer server([](httplib::Server& s) {
//     s.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
//       res.set_content("ok", "text/plain");
//     });
//   });
//   poster.SetSite(server.url("/upload"));     // "http://127.0.0.1:<port>/upload"
//
//   testsupport::HttpServer secure(routes, testsupport::HttpServer::Tls::On);
//   secure.url("/x");                          // "https://localhost:<port>/x"
//   client CA file: testsupport::testcertificate().cert()
//
// The constructor returns once the server listens and raises std::runtime_error when it
// cannot start (the test then fails). Handlers run on the server's threads: guard what they
// share with the test. The destructor stops the server. Link the test target with
// PkgConfig::HTTPLIB (which also brings the definitions that its OpenSSL support needs).
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/testcert.h"

namespace testsupport {

class HttpServer {
 public:
  enum class Tls { Off, On };
  using Routes = std::function<void(httplib::Server&)>;

  explicit HttpServer(const Routes& routes, Tls tls = Tls::Off) : tls_(tls == Tls::On) {
    if (tls_)
      server_ = std::make_unique<httplib::SSLServer>(testcertificate().cert().c_str(),
                                                     testcertificate().key().c_str());
    else
      server_ = std::make_unique<httplib::Server>();
    if (!server_->is_valid()) throw std::runtime_error("the HTTP test server could not be set up");
    if (routes) routes(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the HTTP test server found no free port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running()) {
      if (std::chrono::steady_clock::now() > deadline) {
        stop();
        throw std::runtime_error("the HTTP test server did not start listening");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~HttpServer() { stop(); }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // The address of a path on this server; path starts with "/".
  std::string url(const std::string& path = "/") const {
    return (tls_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_) + path;
  }
  httplib::Server& server() { return *server_; }

  void stop() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  bool tls_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testsupport
