// A second workstation for the price-list scripts of the runner tests (table pricelist with
// columns list and item, and a table pricework it can write to make its transaction heavier).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/sqlconnection.h"
#include "tests/support/endsession.h"

namespace testsupport {

// Another workstation whose transaction holds one row of list A (read committed: that row and
// no other, no gaps), and what it does once the program's statement waits for the row: nothing
// (the wait runs out), a KILL QUERY of the program's statement, or a request for the row the
// program's statement took before it began to wait (a deadlock; the workstation has done more
// work, so the server undoes the program's statement).
class Blocker {
 public:
  enum class then { nothing, killquery, cross };
  Blocker(const platform::SqlConnectParams& params, const platform::SqlConnectParams& root) {
    other_.Connect(params);
    watch_.Connect(root);
  }
  ~Blocker() { end(); }
  Blocker(const Blocker&) = delete;
  Blocker& operator=(const Blocker&) = delete;

  void hold(const std::string& item, then act, unsigned long victim) {
    other_.Execute("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
    other_.Execute("START TRANSACTION");
    open_ = true;
    if (act == then::cross)
      for (int i = 0; i < 50; ++i) other_.Execute("UPDATE pricework SET n = n + 1");
    (void)other_.Query(lockrow(item));
    if (act != then::nothing) watcher_ = std::thread([this, act, victim] { watch(act, victim); });
  }
  // After the program's statement: the workstation lets go of its rows.
  void end() {
    if (watcher_.joinable()) watcher_.join();
    if (open_) other_.Execute("ROLLBACK");
    open_ = false;
    EXPECT_EQ(error_, "");
  }

 private:
  static std::string lockrow(const std::string& item) {
    return "SELECT * FROM pricelist WHERE list = 'A' AND item = '" + item + "' FOR UPDATE";
  }
  void watch(then act, unsigned long victim) {
    const std::string waits =
        "SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state = 'LOCK WAIT' AND "
        "trx_mysql_thread_id = " + std::to_string(victim);
    try {
      // The server renews its table of transactions when it was last read over 100 ms before.
      for (int i = 0; i < 150; ++i) {
        if (watch_.Query(waits).Text(0, 0) != "0") {
          if (act == then::killquery)
            watch_.Execute("KILL QUERY " + std::to_string(victim));
          else
            (void)other_.Query(lockrow("SV150"));  // waits until the server undoes the victim
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
      }
      error_ = "the program's statement never waited for the held row";
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }

  platform::SqlConnection other_, watch_;
  std::thread watcher_;
  bool open_ = false;
  std::string error_;
};

// The faults a price-list script meets at its DELETE of list A.
enum class pricefault { none, notrun, lockwait, timelimit, killquery, deadlock };

// Arms a fault for the program's next statements: the DELETE waits for the row of SV150, or (for
// the deadlock) for the row of SV160 after it took the row of SV150; for notrun, setheld makes
// the program hold a user variable and the session is ended while idle (killer: a session of
// the program's account).
inline void armpricefault(pricefault how, platform::SqlConnection& program, Blocker& blocker,
                          platform::SqlConnection& killer, const std::function<void()>& setheld) {
  switch (how) {
    case pricefault::none:
      break;
    case pricefault::notrun:
      setheld();
      endsession(killer, program.ThreadId());
      break;
    case pricefault::lockwait:
      program.Execute("SET SESSION innodb_lock_wait_timeout = 1");
      blocker.hold("SV150", Blocker::then::nothing, program.ThreadId());
      break;
    case pricefault::timelimit:
      program.Execute("SET SESSION innodb_lock_wait_timeout = 30, max_statement_time = 0.5");
      blocker.hold("SV150", Blocker::then::nothing, program.ThreadId());
      break;
    case pricefault::killquery:
      program.Execute("SET SESSION innodb_lock_wait_timeout = 30");
      blocker.hold("SV150", Blocker::then::killquery, program.ThreadId());
      break;
    case pricefault::deadlock:
      program.Execute("SET SESSION innodb_lock_wait_timeout = 30");
      blocker.hold("SV160", Blocker::then::cross, program.ThreadId());
      break;
  }
}

}  // namespace testsupport
