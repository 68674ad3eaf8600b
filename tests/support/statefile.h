// The state file that scripts/mariadb-start.sh writes (KEY=VALUE lines: socket, host, port,
// user, password, ...), read by the tests and the benchmarks that use its server.
#pragma once

#include <fstream>
#include <map>
#include <string>

#include "platform/sqlconnection.h"

namespace testsupport {

// The file's KEY=VALUE lines; empty when the file cannot be read.
inline std::map<std::string, std::string> readstatefile(const std::string& path) {
  std::ifstream in(path);
  std::map<std::string, std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// Connection settings for the server's Unix socket and account.
inline platform::SqlConnectParams socketparams(const std::map<std::string, std::string>& state,
                                               const std::string& database = {}) {
  const auto value = [&state](const char* key) {
    const auto it = state.find(key);
    return it == state.end() ? std::string() : it->second;
  };
  platform::SqlConnectParams p;
  p.Host = "localhost";
  p.UnixSocket = value("socket");
  p.User = value("user");
  p.Password = value("password");
  p.Database = database;
  return p;
}

}  // namespace testsupport
