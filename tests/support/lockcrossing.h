// A deadlock made for real between a test's session and a second workstation that has done
// more work, so that the server picks the test's session as its victim:
// 1. the other session opens a transaction, writes rows of its own (more work) and takes the
//    row the test's next write will want (hold);
// 2. the test's session (in its own or a caller's transaction) has taken a row already;
// 3. the other asks for that row (want) and waits;
// 4. the test's write asks for the other's row: the server finds the cycle and undoes the
//    test's transaction; the other then gets its row and commits.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/sqlconnection.h"
#include "tests/support/lockwait.h"

namespace testsupport {

class LockCrossing {
 public:
  // other: a session of its own; work: a statement it runs many times first (its extra work).
  LockCrossing(platform::SqlConnection& other, std::string work, int times = 50)
      : other_(other), work_(std::move(work)), times_(times) {}
  ~LockCrossing() { finish(); }
  LockCrossing(const LockCrossing&) = delete;
  LockCrossing& operator=(const LockCrossing&) = delete;

  // Step 1: the other's transaction holds the row of hold.
  void holdfirst(const std::string& hold) {
    other_.Execute("START TRANSACTION");
    for (int i = 0; i < times_; ++i) other_.Execute(work_);
    other_.Execute(hold);
  }
  // Step 3: the other asks for the row the test's session holds, and waits for it on a
  // thread of its own; returns once it waits.
  void wait(const std::string& want) {
    std::atomic<bool> started{false};
    const unsigned long id = other_.ThreadId();
    const platform::SqlConnectParams p = other_.Params();
    thread_ = std::thread([this, want, &started] {
      started = true;
      try {
        other_.Execute(want);
        other_.Execute("COMMIT");
      } catch (const std::exception& e) {
        failure_ = e.what();
        try {
          other_.Execute("ROLLBACK");
        } catch (const std::exception& e2) {
          failure_ += std::string("; ") + e2.what();
        }
      }
    });
    while (!started) std::this_thread::yield();
    // Until the server shows the other waiting (through the server's root on its socket, where
    // the other's session has one; else after a pause).
    if (p.Host == "localhost") {
      platform::SqlConnectParams root = p;
      root.User = "root";
      root.Password.clear();
      root.Database.clear();
      try {
        platform::SqlConnection watcher;
        watcher.Connect(root);
        if (waitforlockwait(watcher, id)) return;
      } catch (const std::exception&) {
        // No root here: the pause below.
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // After the test's write: the other has its row and has committed (or failed: failure()).
  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  const std::string& failure() const { return failure_; }

 private:
  platform::SqlConnection& other_;
  std::string work_;
  int times_;
  std::thread thread_;
  std::string failure_;
};

}  // namespace testsupport
