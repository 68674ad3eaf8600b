// Waits until the server shows a session waiting for a row lock, for a test that races a lock
// wait against its next statement: read live from the engine's own status (SHOW ENGINE INNODB
// STATUS), which needs an account with the PROCESS right (the server's root through its socket).
// The engine's transaction table in information_schema is a copy refreshed now and then, and may
// not show a wait yet.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "platform/sqlconnection.h"

namespace testsupport {

// The session with this thread id waits for a lock now.
inline bool waitsforlock(platform::SqlConnection& root, unsigned long threadid) {
  const std::string status = root.Query("SHOW ENGINE INNODB STATUS").Text(0, 2);
  const std::string id = " thread id " + std::to_string(threadid) + ",";  // "MariaDB thread id 7,"
  for (std::size_t at = status.find("---TRANSACTION"); at != std::string::npos;) {
    const std::size_t next = status.find("---TRANSACTION", at + 1);
    const std::string block = status.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (block.find(id) != std::string::npos) return block.find("LOCK WAIT") != std::string::npos;
    at = next;
  }
  return false;
}

// Until it does (at most limit); false when it never did.
inline bool waitforlockwait(platform::SqlConnection& root, unsigned long threadid,
                            std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (waitsforlock(root, threadid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace testsupport
