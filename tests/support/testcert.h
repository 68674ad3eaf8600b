// A self-signed certificate for the TLS servers of the tests, made once per test process by
// the openssl command line in a temporary folder (removed at exit). It names localhost and
// 127.0.0.1, so clients that verify host names accept it when given cert() as their CA file.
//
//   const testsupport::TestCertificate& c = testsupport::testcertificate();
//   c.cert();  // PEM certificate: the CA file for clients, the certificate for servers
//   c.key();   // PEM private key for servers
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"

namespace testsupport {

class TestCertificate {
 public:
  TestCertificate() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/drenmorcert-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder for the test certificate");
    folder_ = tmpl;
    cert_ = folder_ + "/cert.pem";
    key_ = folder_ + "/key.pem";
    const std::vector<std::string> args = {
        "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
        "-nodes", "-keyout", key_, "-out", cert_, "-days", "30", "-subj", "/CN=localhost",
        "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"};
    platform::ProcessHandle handle;
    std::string error;
    if (!platform::startprocess("openssl", args, folder_, handle, error))
      throw std::runtime_error("cannot run openssl to make the test certificate: " + error);
    int exitcode = -1;
    if (!platform::waitforprocess(handle, 30000, exitcode) || exitcode != 0 ||
        !std::filesystem::exists(cert_) || !std::filesystem::exists(key_))
      throw std::runtime_error("openssl could not make the test certificate (exit code " +
                               std::to_string(exitcode) + ")");
  }
  ~TestCertificate() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  const std::string& cert() const { return cert_; }
  const std::string& key() const { return key_; }

 private:
  std::string folder_;
  std::string cert_;
  std::string key_;
};

// The process's certificate, made at first use. Raises std::runtime_error when it cannot be
// made.
inline const TestCertificate& testcertificate() {
  static TestCertificate certificate;
  return certificate;
}

}  // namespace testsupport
