// Another session that holds the rows a statement needs and lets them go as soon as the
// statement's first wait for them has ended (a lock wait timeout): a statement sent again after
// that failure would find them free and go through, so a test sees whether it was.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/sqlconnection.h"

namespace testsupport {

class LockHolder {
 public:
  // watcher: an account that may see every session's transaction (the server's root).
  LockHolder(const platform::SqlConnectParams& params, const platform::SqlConnectParams& watcher) {
    holder_.Connect(params);
    watch_.Connect(watcher);
  }
  ~LockHolder() {
    if (watcher_.joinable()) watcher_.join();
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Holds what lockingread locks until the session waiter has waited for it once.
  void hold(const std::string& lockingread, unsigned long waiter) {
    holder_.Execute("START TRANSACTION");
    (void)holder_.Query(lockingread);
    done_ = false;
    released_ = false;
    watcher_ = std::thread([this, waiter] { watch(waiter); });
  }
  // After the use: lets go of the rows if no wait ended before.
  void end() {
    done_ = true;
    watcher_.join();
    EXPECT_EQ(error_, "");
    if (!released_) holder_.Execute("ROLLBACK");
  }

 private:
  void watch(unsigned long waiter) {
    // The first statement of the waiter that waits (by its query number) is followed until it
    // waits no more, whatever waits after it.
    const std::string waiting =
        "SELECT p.QUERY_ID FROM information_schema.PROCESSLIST p JOIN information_schema.INNODB_TRX t "
        "ON t.trx_mysql_thread_id = p.ID WHERE t.trx_state = 'LOCK WAIT' AND p.ID = " +
        std::to_string(waiter);
    std::string first;
    try {
      while (!done_) {
        const platform::SqlResult r = watch_.Query(waiting);
        const bool stillwaits = r.RowCount() > 0 && (first.empty() || r.Text(0, 0) == first);
        if (first.empty() && r.RowCount() > 0) first = r.Text(0, 0);
        if (!first.empty() && !stillwaits) {
          holder_.Execute("ROLLBACK");
          released_ = true;
          return;
        }
        // The server renews its table of transactions only when it was last read more than
        // 100 ms before.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }

  platform::SqlConnection holder_, watch_;
  std::thread watcher_;
  std::atomic<bool> done_{false};
  bool released_ = false;
  std::string error_;
};

}  // namespace testsupport
